#pragma once
// The machine's console: an 80 x 24 character terminal on serial channel 0.
// It interprets the bytes the computer sends (printable ASCII, control
// characters, VT52-style escapes and a subset of ANSI CSI sequences) into a
// screen of cells, queues the bytes typed on the keyboard for the computer,
// and can echo typed bytes locally and log every received byte to a file.
//
// This class is the whole terminal without any drawing: the Qt view
// (ui/terminal/terminal_view.h) redraws it from its own timers and calls
// ToggleCursorPhase from its blink timer.
//
// Who calls what:
// - Serial channel 0 (through TSystemInOut) calls WriteChar for every byte it
//   transmits and polls KeyAvailable/ReadKey for received bytes.
// - The front panel forwards key presses: MapQtKey (ui/terminal/qt_key_mapping.h)
//   turns a Qt key event into a key code and modifier set for KeyDown.
// - The front panel applies the options at start-up from section "Terminal":
//   SetUseCrLf ("UseCRLF"), SetLocalEcho ("LocalEcho"), SetLogging ("Loggin"),
//   each defaulting to false; the terminal settings dialog changes them later
//   through the same setters. ResetTerminal leaves all three alone.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "bus/devices.h"
#include "terminal/terminal_keys.h"

// A colour as 0xRRGGBB.
using TCellColour = uint32_t;

namespace TerminalColors {
inline constexpr TCellColour Black = 0x000000;
inline constexpr TCellColour Red = 0xFF0000;
inline constexpr TCellColour Green = 0x00FF00;
inline constexpr TCellColour Yellow = 0xFFFF00;
inline constexpr TCellColour Blue = 0x0000FF;
inline constexpr TCellColour Magenta = 0xFF00FF;
inline constexpr TCellColour Cyan = 0x00FFFF;
inline constexpr TCellColour White = 0xFFFFFF;
inline constexpr TCellColour Grey = 0x808080;
}  // namespace TerminalColors

// Font style set of a cell.
using TFontStyles = uint8_t;
inline constexpr TFontStyles StyleNone = 0;
inline constexpr TFontStyles StyleBold = 1;
inline constexpr TFontStyles StyleItalic = 2;
inline constexpr TFontStyles StyleUnderline = 4;

class TSystemTerminal : public TTerminalPort {
 public:
  static constexpr int Rows = 24;
  static constexpr int Columns = 80;

  enum class TParserState : uint8_t { Normal, Escape, CsiStart, CsiParam1, CsiParam2, EscYRow, EscYColumn };

  // A blank screen, options off, logging off, empty keyboard queue.
  TSystemTerminal();
  // Closes the log file if logging is on.
  ~TSystemTerminal() override;
  TSystemTerminal(const TSystemTerminal&) = delete;
  TSystemTerminal& operator=(const TSystemTerminal&) = delete;

  // Blank screen with white background everywhere, cursor home and shown,
  // default attributes, parser back to normal, keyboard queue emptied. The
  // options are kept. The front panel calls it with every machine Reset.
  void ResetTerminal();

  // --- The serial side (TTerminalPort) ---
  // Interprets one received byte (any value 0-255), then logs it.
  void WriteChar(uint8_t value) override;
  // 0xFF while the keyboard queue holds a byte, else 0x00.
  uint8_t KeyAvailable() override { return KeyboardQueue_.empty() ? 0x00 : 0xFF; }
  // Takes the oldest queued byte; 0x00, changing nothing, on an empty queue.
  uint8_t ReadKey() override;

  // Interprets a run of bytes as WriteChar does, one after the other.
  void Write(std::string_view bytes);

  // --- The keyboard side ---
  // Translates a key (TranslateKey); a byte other than 0 is queued and, with
  // local echo on, also passed to WriteChar.
  void KeyDown(TVirtualKey key, TKeyModifiers modifiers);
  // Queues bytes as typed, without translation or echo (the headless runner's
  // input). The queue has no size limit.
  void QueueKeys(std::string_view bytes);
  size_t QueuedKeyCount() const { return KeyboardQueue_.size(); }

  // --- Options ---
  // A received CR also performs a line feed.
  void SetUseCrLf(bool on) { UseCrLf_ = on; }
  // Typed bytes are also shown (and logged).
  void SetLocalEcho(bool on) { LocalEcho_ = on; }
  // On: creates the log file anew (emptying an existing one), also when
  // logging was already on; if it cannot be created, logging stays off
  // silently (Logging() tells). Off: closes the file; every byte is already
  // in it. A failed write also switches logging off.
  void SetLogging(bool on);
  // Where the log goes; "Terminal.log" in the working directory unless
  // changed. Takes effect with the next SetLogging(true).
  void SetLogFileName(std::string path) { LogFileName_ = std::move(path); }
  bool UseCrLf() const { return UseCrLf_; }
  bool LocalEcho() const { return LocalEcho_; }
  bool Logging() const { return Logging_; }
  const std::string& LogFileName() const { return LogFileName_; }

  // --- The screen, rows and columns counted from 1 ---
  uint8_t CharAt(int row, int column) const { return Chars_[row - 1][column - 1]; }
  TFontStyles StyleAt(int row, int column) const { return Styles_[row - 1][column - 1]; }
  TCellColour ForegroundAt(int row, int column) const { return Foregrounds_[row - 1][column - 1]; }
  TCellColour BackgroundAt(int row, int column) const { return Backgrounds_[row - 1][column - 1]; }
  // One row's characters with trailing blanks removed.
  std::string RowText(int row) const;
  // Names the line of text a row holds: it moves with the line when rows
  // scroll, are inserted or deleted, and a row wiped whole gets a new one.
  // A mouse selection follows its lines by these.
  uint64_t RowLine(int row) const { return RowLines_[row - 1]; }
  int CursorRow() const { return CursorRow_; }
  int CursorColumn() const { return CursorColumn_; }
  uint8_t CursorGlyph() const { return CursorGlyph_; }
  // True while the cursor glyph is shown in place of the cursor cell's character.
  bool CursorPhase() const { return CursorPhase_; }
  // The blink timer's work.
  void ToggleCursorPhase() { CursorPhase_ = !CursorPhase_; }

  TCellColour CurrentForeground() const { return CurrentForeground_; }
  TCellColour CurrentBackground() const { return CurrentBackground_; }
  TFontStyles CurrentStyle() const { return CurrentStyle_; }
  TParserState ParserState() const { return ParserState_; }

 private:
  friend struct TTerminalStateAccess;  // terminal_state.cpp: a saved machine's terminal
  template <typename T>
  using TGrid = std::array<std::array<T, Columns>, Rows>;

  void Interpret(uint8_t b);
  void InterpretNormal(uint8_t b);
  void InterpretEscape(uint8_t b);
  void InterpretCsiStart(uint8_t b);
  void InterpretCsiParam1(uint8_t b);
  void InterpretCsiParam2(uint8_t b);
  void EndSequence();

  void WriteCell(uint8_t b);
  void ScrollUp();
  void LineFeed();
  void CarriageReturn();
  void Backspace();
  void Tab();
  void CursorUp();
  void CursorDown();
  void CursorLeft();
  void CursorRight();
  void Home();
  void EraseToEndOfLine();
  void EraseToStartOfLine();
  void EraseLine();
  void EraseToEndOfScreen();
  void EraseToStartOfScreen();
  void EraseScreen();
  void ClearScreen();
  void InsertLine();
  void DeleteLine();
  void ReverseLineFeed();
  void SetCursor(int row, int column);
  void SelectGraphicRendition(int value);

  // Clearing leaves the background colour alone; moving rows likewise.
  void ClearCells(int row, int firstColumn, int lastColumn);
  void ClearRow(int row) { ClearCells(row, 1, Columns); }
  void CopyRow(int from, int to);

  void Log(uint8_t b);
  void CloseLog();

  TGrid<uint8_t> Chars_{};
  TGrid<TFontStyles> Styles_{};
  TGrid<TCellColour> Foregrounds_{};
  TGrid<TCellColour> Backgrounds_{};
  std::array<uint64_t, Rows> RowLines_{};
  uint64_t NextRowLine_ = 1;
  int CursorColumn_ = 1;
  int CursorRow_ = 1;
  uint8_t CursorGlyph_ = '_';
  bool CursorPhase_ = true;
  std::deque<uint8_t> KeyboardQueue_;
  bool UseCrLf_ = false;
  bool LocalEcho_ = false;
  bool Logging_ = false;
  int LogFd_ = -1;
  std::string LogFileName_ = "Terminal.log";
  TCellColour CurrentForeground_ = TerminalColors::Black;
  TCellColour CurrentBackground_ = TerminalColors::White;
  TFontStyles CurrentStyle_ = StyleNone;
  TParserState ParserState_ = TParserState::Normal;
  int Param1_ = 0;
  int Param2_ = 0;
  int PendingRow_ = 0;
};
