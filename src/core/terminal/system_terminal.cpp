/*
 * Turns the bytes the computer sends into an 80 x 24 screen and keeps the bytes typed for it.
 * WriteChar passes each byte to Interpret, which dispatches on ParserState_ to one handler per
 * state; the handlers call the screen operations, which edit four parallel grids (characters,
 * styles, foregrounds, backgrounds) and the RowLines_ ids. CSI digits build up in Param1_ and
 * Param2_, and EndSequence must clear them before the next sequence starts. KeyDown, QueueKeys and
 * the Identify reply append to KeyboardQueue_, which ReadKey drains from the front, and every
 * received byte can also be written to the log descriptor.
 */
#include "terminal/system_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr uint8_t ESC = 0x1B;

// Digits beyond this add nothing: every use of a parameter clamps to the
// screen or ignores large values, and the sum can never overflow.
constexpr int kParamLimit = 99999;

// The result is capped, so digits past the cap change nothing: 12 with '3' gives 123, and 99999
// with '9' gives 999999, which is capped to 99999. The product stays far below the int limit.
int AddDigit(int param, uint8_t digit) { return std::min(param * 10 + (digit - '0'), kParamLimit); }

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Indexed by an SGR value minus its base: 31 picks Red as a foreground, and 44 picks Blue as a
// background.
constexpr TCellColour kPalette[8] = {TerminalColors::Black,  TerminalColors::Red,  TerminalColors::Green,
                                     TerminalColors::Yellow, TerminalColors::Blue, TerminalColors::Magenta,
                                     TerminalColors::Cyan,   TerminalColors::White};

}  // namespace

TSystemTerminal::TSystemTerminal() { ResetTerminal(); }

TSystemTerminal::~TSystemTerminal() { CloseLog(); }

void TSystemTerminal::ResetTerminal() {
  for (auto& row : Chars_) row.fill(' ');
  for (auto& row : Styles_) row.fill(StyleNone);
  for (auto& row : Foregrounds_) row.fill(TerminalColors::Black);
  for (auto& row : Backgrounds_) row.fill(TerminalColors::White);
  // NextRowLine_ only ever grows, so every row gets an id no earlier row had. A selection made
  // before the reset then matches nothing.
  for (auto& line : RowLines_) line = NextRowLine_++;
  CursorRow_ = 1;
  CursorColumn_ = 1;
  CursorGlyph_ = '_';
  CursorPhase_ = true;
  CurrentForeground_ = TerminalColors::Black;
  CurrentBackground_ = TerminalColors::White;
  CurrentStyle_ = StyleNone;
  ParserState_ = TParserState::Normal;
  // A reset in the middle of a sequence must not leave half a parameter
  // behind for the next one to add its digits to.
  Param1_ = 0;
  Param2_ = 0;
  PendingRow_ = 0;
  // Also drops an Identify reply the computer has not read yet.
  KeyboardQueue_.clear();
}

// ---------------------------------------------------------------------------
// Serial side

void TSystemTerminal::WriteChar(uint8_t value) {
  // The byte is interpreted first and logged second. A failed log write turns logging off but
  // never stops the screen from changing.
  Interpret(value);
  if (Logging_) Log(value);
}

void TSystemTerminal::Write(std::string_view bytes) {
  for (char c : bytes) WriteChar(uint8_t(c));
}

uint8_t TSystemTerminal::ReadKey() {
  // A queued NUL byte also reads as 0x00, so callers tell the two apart with KeyAvailable.
  if (KeyboardQueue_.empty()) return 0x00;
  const uint8_t key = KeyboardQueue_.front();
  KeyboardQueue_.pop_front();
  return key;
}

// ---------------------------------------------------------------------------
// Keyboard side

void TSystemTerminal::KeyDown(TVirtualKey key, TKeyModifiers modifiers) {
  const uint8_t b = TranslateKey(key, modifiers);
  if (b == 0) return;
  KeyboardQueue_.push_back(b);
  // The echo goes through WriteChar, so a typed byte is logged as well.
  if (LocalEcho_) WriteChar(b);
}

void TSystemTerminal::QueueKeys(std::string_view bytes) {
  KeyboardQueue_.insert(KeyboardQueue_.end(), bytes.begin(), bytes.end());
}

std::string TSystemTerminal::RowText(int row) const {
  const auto& chars = Chars_[row - 1];
  std::string text(chars.begin(), chars.end());
  // On an all-blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// ---------------------------------------------------------------------------
// Log file

void TSystemTerminal::SetLogging(bool on) {
  CloseLog();
  Logging_ = on;
  if (!on) return;
  // Non-blocking only for the open, so that a FIFO without a reader fails
  // instead of hanging the emulator; the writes themselves block as usual.
  LogFd_ = open(LogFileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (LogFd_ < 0) {
    Logging_ = false;
    return;
  }
  // Clearing O_NONBLOCK makes later writes block. If the flags cannot be read, the descriptor is
  // left as it is.
  const int flags = fcntl(LogFd_, F_GETFL);
  if (flags >= 0) fcntl(LogFd_, F_SETFL, flags & ~O_NONBLOCK);
}

void TSystemTerminal::Log(uint8_t b) {
  // Only EINTR retries the write. Any other failure, or a write of 0 bytes, ends logging.
  for (;;) {
    const ssize_t n = write(LogFd_, &b, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    // A full disk or a vanished device: stop logging rather than lose bytes
    // silently in the middle of the file.
    CloseLog();
    Logging_ = false;
    return;
  }
}

void TSystemTerminal::CloseLog() {
  if (LogFd_ >= 0) close(LogFd_);
  LogFd_ = -1;
}

// ---------------------------------------------------------------------------
// Parser

void TSystemTerminal::Interpret(uint8_t b) {
  switch (ParserState_) {
    case TParserState::Normal:
      // The printable range is the common case; every other byte goes to the control handler.
      if (b >= 0x20 && b <= 0x7E) [[likely]]
        WriteCell(b);
      else
        InterpretNormal(b);
      return;
    case TParserState::Escape: InterpretEscape(b); return;
    case TParserState::CsiStart: InterpretCsiStart(b); return;
    case TParserState::CsiParam1: InterpretCsiParam1(b); return;
    case TParserState::CsiParam2: InterpretCsiParam2(b); return;
    case TParserState::EscYRow:
      // A control byte in place of the row cancels the ESC Y sequence and is swallowed, not acted
      // on.
      if (b < 0x20) {
        EndSequence();
      } else {
        // Each coordinate is offset by 32. For ESC Y '%' '0' the row is 0x25 - 32 = 5 and the
        // column is 0x30 - 32 = 16. A space gives 0, which SetCursor clamps to 1.
        PendingRow_ = b - 32;
        ParserState_ = TParserState::EscYColumn;
      }
      return;
    case TParserState::EscYColumn:
      if (b >= 0x20) SetCursor(PendingRow_, b - 32);
      EndSequence();
      return;
  }
}

// Control characters in the normal state; printable bytes never come here.
void TSystemTerminal::InterpretNormal(uint8_t b) {
  switch (b) {
    case 0x01: Home(); break;
    case 0x04: CursorRight(); break;
    case 0x05: CursorUp(); break;
    case 0x08:
    case 0x7F: Backspace(); break;
    case 0x09: Tab(); break;
    case 0x0A: LineFeed(); break;
    case 0x0C: ClearScreen(); break;
    case 0x0D: CarriageReturn(); break;
    case 0x13: CursorLeft(); break;
    case 0x16: EraseToEndOfLine(); break;
    case 0x18: CursorDown(); break;
    case ESC: ParserState_ = TParserState::Escape; break;
    default: break;  // NUL, BEL and every other byte are ignored
  }
}

void TSystemTerminal::InterpretEscape(uint8_t b) {
  // Every byte ends the escape state, "<" included: it is ignored like any
  // other byte without a meaning here.
  ParserState_ = TParserState::Normal;
  switch (b) {
    case 'A': CursorUp(); break;
    case 'B': CursorDown(); break;
    case 'C': CursorRight(); break;
    case 'D': CursorLeft(); break;
    case 'H': Home(); break;
    case 'I': ReverseLineFeed(); break;
    case 'J': EraseToEndOfScreen(); break;
    case 'K': EraseToEndOfLine(); break;
    case 'L': InsertLine(); break;
    case 'M': DeleteLine(); break;
    case 'Y': ParserState_ = TParserState::EscYRow; break;
    case 'Z':
      // Identify: the computer reads the reply as if it had been typed.
      KeyboardQueue_.push_back(ESC);
      KeyboardQueue_.push_back('/');
      KeyboardQueue_.push_back('Z');
      break;
    case '[': ParserState_ = TParserState::CsiStart; break;
    default: break;
  }
}

void TSystemTerminal::InterpretCsiStart(uint8_t b) {
  if (IsDigit(b)) {
    Param1_ = b - '0';
    ParserState_ = TParserState::CsiParam1;
    return;
  }
  // Without a parameter, a final byte acts once. 'H' and 'f' go home, and 'm' resets the
  // attributes.
  switch (b) {
    case 'A': CursorUp(); break;
    case 'B': CursorDown(); break;
    case 'C': CursorRight(); break;
    case 'D': CursorLeft(); break;
    case 'H':
    case 'f': Home(); break;
    case 'J': EraseToEndOfScreen(); break;
    case 'K': EraseToEndOfLine(); break;
    case 'L': InsertLine(); break;
    case 'M': DeleteLine(); break;
    case 'm': SelectGraphicRendition(0); break;
    default: break;  // ";" included
  }
  EndSequence();
}

void TSystemTerminal::InterpretCsiParam1(uint8_t b) {
  if (IsDigit(b)) {
    Param1_ = AddDigit(Param1_, b);
    return;
  }
  if (b == ';') {
    ParserState_ = TParserState::CsiParam2;
    return;
  }
  const int n = Param1_;
  switch (b) {
    // The moves clamp to the screen. At row 3, ESC[5A gives row 1, and at row 20, ESC[10B gives
    // row 24. A count of 0 leaves the cursor where it is.
    case 'A': CursorRow_ = n >= CursorRow_ ? 1 : CursorRow_ - n; break;
    case 'B': CursorRow_ = CursorRow_ + n >= Rows ? Rows : CursorRow_ + n; break;
    case 'C': CursorColumn_ = CursorColumn_ + n >= Columns ? Columns : CursorColumn_ + n; break;
    case 'D': CursorColumn_ = n >= CursorColumn_ ? 1 : CursorColumn_ - n; break;
    // Values other than 0, 1 and 2 erase nothing.
    case 'J':
      if (n == 0) EraseToEndOfScreen();
      if (n == 1) EraseToStartOfScreen();
      if (n == 2) EraseScreen();
      break;
    case 'K':
      if (n == 0) EraseToEndOfLine();
      if (n == 1) EraseToStartOfLine();
      if (n == 2) EraseLine();
      break;
    // More than a screenful of insertions or deletions changes nothing more.
    case 'L':
      // Param1_ can reach 99999; capping the count at Rows keeps the loop short.
      for (int i = 0; i < std::min(n, Rows); ++i) InsertLine();
      break;
    case 'M':
      for (int i = 0; i < std::min(n, Rows); ++i) DeleteLine();
      break;
    case 'm': SelectGraphicRendition(n); break;
    default: break;  // "H" and "f" with one parameter included
  }
  EndSequence();
}

void TSystemTerminal::InterpretCsiParam2(uint8_t b) {
  if (IsDigit(b)) {
    Param2_ = AddDigit(Param2_, b);
    return;
  }
  // Both numbers are clamped, so ESC[0;0H lands at row 1, column 1. Any other final byte, a second
  // ';' included, ends the sequence with no effect.
  if (b == 'H' || b == 'f') SetCursor(Param1_, Param2_);
  EndSequence();
}

void TSystemTerminal::EndSequence() {
  ParserState_ = TParserState::Normal;
  Param1_ = 0;
  Param2_ = 0;
}

void TSystemTerminal::SelectGraphicRendition(int value) {
  using namespace TerminalColors;
  // A change of style also resets both colours.
  auto style = [this](TFontStyles styles, TCellColour foreground = Black) {
    CurrentStyle_ = styles;
    CurrentForeground_ = foreground;
    CurrentBackground_ = White;
  };
  switch (value) {
    case 0: style(StyleNone); return;
    case 1: style(CurrentStyle_ | StyleBold); return;
    case 4: style(CurrentStyle_ | StyleUnderline); return;
    case 5: style(CurrentStyle_ | StyleItalic); return;
    // Value 7 draws bold text on a grey foreground rather than swapping the colours.
    case 7: style(CurrentStyle_ | StyleBold, Grey); return;
    case 22:
    // 22 and 27 both clear only bold.
    case 27: style(CurrentStyle_ & ~StyleBold); return;
    case 24: style(CurrentStyle_ & ~StyleUnderline); return;
    case 25: style(CurrentStyle_ & ~StyleItalic); return;
    default: break;
  }
  if (value >= 30 && value <= 37) CurrentForeground_ = kPalette[value - 30];
  if (value >= 40 && value <= 47) CurrentBackground_ = kPalette[value - 40];
}

// ---------------------------------------------------------------------------
// Screen operations

void TSystemTerminal::WriteCell(uint8_t b) {
  const int r = CursorRow_ - 1, c = CursorColumn_ - 1;
  Chars_[r][c] = b;
  Styles_[r][c] = CurrentStyle_;
  Foregrounds_[r][c] = CurrentForeground_;
  Backgrounds_[r][c] = CurrentBackground_;
  // The wrap happens at once: after column 80 is written the cursor is already at column 1 of the
  // next row, and past row 24 the screen scrolls.
  if (++CursorColumn_ <= Columns) return;
  CursorColumn_ = 1;
  if (++CursorRow_ > Rows) ScrollUp();
}

void TSystemTerminal::ClearCells(int row, int firstColumn, int lastColumn) {
  // An empty range is allowed. EraseToStartOfLine at column 1 asks for columns 1..0 and clears
  // nothing.
  if (firstColumn > lastColumn) return;
  const int r = row - 1;
  std::fill(&Chars_[r][firstColumn - 1], &Chars_[r][lastColumn - 1] + 1, uint8_t(' '));
  std::fill(&Styles_[r][firstColumn - 1], &Styles_[r][lastColumn - 1] + 1, StyleNone);
  std::fill(&Foregrounds_[r][firstColumn - 1], &Foregrounds_[r][lastColumn - 1] + 1, TerminalColors::Black);
  // Nothing of the row's text is left: a selection on it has lost its text.
  if (firstColumn == 1 && lastColumn == Columns) RowLines_[r] = NextRowLine_++;
}

void TSystemTerminal::CopyRow(int from, int to) {
  // Backgrounds are not copied; they stay with the screen position.
  Chars_[to - 1] = Chars_[from - 1];
  Styles_[to - 1] = Styles_[from - 1];
  Foregrounds_[to - 1] = Foregrounds_[from - 1];
  RowLines_[to - 1] = RowLines_[from - 1];
}

void TSystemTerminal::ScrollUp() {
  // The top row's text is lost. ClearRow gives the new bottom row a fresh id, because it wipes the
  // whole row.
  for (int r = 2; r <= Rows; ++r) CopyRow(r, r - 1);
  ClearRow(Rows);
  CursorRow_ = Rows;
  CursorColumn_ = 1;
}

void TSystemTerminal::LineFeed() {
  // At the bottom row, ScrollUp also moves the cursor to column 1; on the other rows the column is
  // kept.
  if (CursorRow_ == Rows)
    ScrollUp();
  else
    ++CursorRow_;
}

void TSystemTerminal::CarriageReturn() {
  CursorColumn_ = 1;
  if (UseCrLf_) LineFeed();
}

void TSystemTerminal::Backspace() {
  // Backspace is destructive: the cell it steps back onto is blanked.
  if (CursorColumn_ == 1) return;
  --CursorColumn_;
  ClearCells(CursorRow_, CursorColumn_, CursorColumn_);
}

void TSystemTerminal::Tab() {
  // The stops are columns 8, 16, ..., 80: column 1 goes to 8, 8 goes to 16, and 79 goes to 80.
  // From column 80 the result 88 is too far, so the cursor wraps to column 1 of the same row.
  CursorColumn_ = CursorColumn_ / 8 * 8 + 8;
  if (CursorColumn_ > Columns) CursorColumn_ = 1;
}

void TSystemTerminal::CursorUp() {
  if (CursorRow_ > 1) --CursorRow_;
}
void TSystemTerminal::CursorDown() {
  if (CursorRow_ < Rows) ++CursorRow_;
}
void TSystemTerminal::CursorLeft() {
  if (CursorColumn_ > 1) --CursorColumn_;
}
void TSystemTerminal::CursorRight() {
  if (CursorColumn_ < Columns) ++CursorColumn_;
}

void TSystemTerminal::Home() {
  CursorRow_ = 1;
  CursorColumn_ = 1;
}

void TSystemTerminal::EraseToEndOfLine() { ClearCells(CursorRow_, CursorColumn_, Columns); }

void TSystemTerminal::EraseToStartOfLine() { ClearCells(CursorRow_, 1, CursorColumn_ - 1); }

void TSystemTerminal::EraseLine() {
  ClearRow(CursorRow_);
  CursorColumn_ = 1;
}

void TSystemTerminal::EraseToEndOfScreen() {
  EraseToEndOfLine();
  for (int r = CursorRow_ + 1; r <= Rows; ++r) ClearRow(r);
}

void TSystemTerminal::EraseToStartOfScreen() {
  EraseToStartOfLine();
  for (int r = 1; r < CursorRow_; ++r) ClearRow(r);
}

void TSystemTerminal::EraseScreen() {
  for (int r = 1; r <= Rows; ++r) ClearRow(r);
}

void TSystemTerminal::ClearScreen() {
  EraseScreen();
  Home();
  // Pending parameters are dropped, but the attributes and the keyboard queue are kept.
  Param1_ = 0;
  Param2_ = 0;
  PendingRow_ = 0;
}

void TSystemTerminal::InsertLine() {
  // Rows are copied from the bottom up so each row moves before it is overwritten. The old last
  // row falls off, and the cursor stays where it is.
  for (int r = Rows - 1; r >= CursorRow_; --r) CopyRow(r, r + 1);
  ClearRow(CursorRow_);
}

void TSystemTerminal::DeleteLine() {
  // Rows are copied top-down for the same reason. The last row comes back blank with a new id.
  for (int r = CursorRow_; r < Rows; ++r) CopyRow(r + 1, r);
  ClearRow(Rows);
  CursorColumn_ = 1;
}

void TSystemTerminal::ReverseLineFeed() {
  if (CursorRow_ > 1)
    --CursorRow_;
  else
    InsertLine();
}

void TSystemTerminal::SetCursor(int row, int column) {
  // Clamping lets any parsed value, up to the parameter cap, land inside the screen.
  CursorRow_ = std::clamp(row, 1, Rows);
  CursorColumn_ = std::clamp(column, 1, Columns);
}
