// The terminal's interpretation of received bytes: tables of byte strings and
// the screen, cursor and keyboard queue they leave.

#include "terminal/system_terminal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

// A string literal rather than a constant, so it joins adjacent literals at compile time; because
// joining happens after escapes are read, ESC "A" stays two bytes instead of being taken as the
// hex escape \x1bA.
#define ESC "\x1b"

namespace {

using namespace TerminalColors;

// "Row N" on rows first..last, cursor left home, so moves of rows show.
std::string LabelRows(int first, int last) {
  // Each row gets a CSI row;1 H and its label, so LabelRows(1, 2) is ESC[1;1HRow 1 ESC[2;1HRow 2
  // ESC H, leaving the cursor at 1,1 with rows 1 and 2 labelled.
  std::string s;
  for (int r = first; r <= last; ++r) s += ESC "[" + std::to_string(r) + ";1HRow " + std::to_string(r);
  return s + ESC "H";
}

// Always sends both numbers, since a CSI H with a row alone leaves the cursor where it is (see
// "CSI 5 H changes nothing").
std::string Goto(int row, int column) {
  return ESC "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// One table row: the bytes to write and the cursor and row texts they must leave; Name labels
// every failure.
struct TScreenCase {
  const char* Name;
  std::string Input;
  // Both 1-based, as CursorRow and CursorColumn report them.
  int Row, Column;                                // cursor afterwards
  // Rows not listed go unchecked; an empty list checks the cursor alone.
  std::vector<std::pair<int, std::string>> Text;  // rows to check (trailing blanks trimmed)
};

// A fresh terminal per case, so no screen, attribute or parser state carries from one case to the
// next; the CR/LF option is set before any byte arrives.
void CheckCase(const TScreenCase& c, bool useCrLf = false) {
  TSystemTerminal t;
  t.SetUseCrLf(useCrLf);
  t.Write(c.Input);
  EXPECT_EQ(t.CursorRow(), c.Row) << c.Name;
  EXPECT_EQ(t.CursorColumn(), c.Column) << c.Name;
  for (const auto& [row, text] : c.Text) EXPECT_EQ(t.RowText(row), text) << c.Name << ", row " << row;
  // Every input must end with its sequence finished, so a case that stops inside ESC or CSI fails
  // here even if the screen looks right.
  EXPECT_EQ(t.ParserState(), TSystemTerminal::TParserState::Normal) << c.Name;
  // Only replies such as the one ESC Z queues could fill the queue, so inputs here must not ask
  // for one.
  EXPECT_EQ(t.QueuedKeyCount(), 0u) << c.Name;
}

// Exactly one row's width, 80 columns.
const std::string k80(80, 'x');

}  // namespace

TEST(TerminalScreen, TextWrapScrollAndControlCharacters) {
  // Wrapping and scrolling happen as soon as the 80th column is written, not on the next byte: 80
  // x's leave the cursor at 2,1, and a Z at 24,80 scrolls at once, so Z ends on row 23 and row 1's
  // label is gone. The ignored-bytes string is given its length of 17 so its leading NUL is kept.
  const TScreenCase cases[] = {
      {"printable text", "Hello", 1, 6, {{1, "Hello"}}},
      {"80 characters wrap at once", k80, 2, 1, {{1, k80}, {2, ""}}},
      {"81st character on row 2", k80 + "y", 2, 2, {{2, "y"}}},
      {"write at 24,80 scrolls",
       LabelRows(1, 3) + Goto(24, 80) + "Z",
       24,
       1,
       {{1, "Row 2"}, {2, "Row 3"}, {23, std::string(79, ' ') + "Z"}, {24, ""}}},
      {"LF in the middle keeps the column", Goto(5, 30) + "\n", 6, 30, {}},
      {"LF on row 24 scrolls to column 1", LabelRows(1, 2) + Goto(24, 30) + "\n", 24, 1, {{1, "Row 2"}}},
      {"CR", "abc\r", 1, 1, {{1, "abc"}}},
      {"CR then text overwrites", "abc\rX", 1, 2, {{1, "Xbc"}}},
      {"TAB from 1 to 8", "\t", 1, 8, {}},
      {"TAB from 8 to 16", Goto(1, 8) + "\t", 1, 16, {}},
      {"TAB from 79 to 80", Goto(3, 79) + "\t", 3, 80, {}},
      {"TAB from 80 to column 1, same row", Goto(3, 80) + "\t", 3, 1, {}},
      {"BS at column 1 does nothing", "\b", 1, 1, {}},
      {"BS clears the cell left", "ABCDEFGHI\b", 1, 9, {{1, "ABCDEFGH"}}},
      {"DEL works as BS", "AB\x7f", 1, 2, {{1, "A"}}},
      {"FF blanks and homes", "abc\ndef\f", 1, 1, {{1, ""}, {2, ""}}},
      {"Ctrl-A home", Goto(5, 5) + "\x01", 1, 1, {}},
      {"Ctrl-D right, stops at 80", Goto(5, 79) + "\x04\x04\x04", 5, 80, {}},
      {"Ctrl-E up, stops at 1", Goto(2, 5) + "\x05\x05", 1, 5, {}},
      {"Ctrl-S left, stops at 1", Goto(2, 2) + "\x13\x13", 2, 1, {}},
      {"Ctrl-X down, stops at 24", Goto(23, 5) + "\x18\x18\x18", 24, 5, {}},
      {"Ctrl-V erases to end of line", "abcdef\x13\x13\x13\x16", 1, 4, {{1, "abc"}}},
      {"ignored bytes write nothing",
       std::string("a\0\x02\x03\x06\x07\x0b\x0e\x11\x12\x14\x15\x17\x19\x1a\x1c\x1f", 17) +
           "\x80\x9b\xa0\xff",
       1,
       2,
       {{1, "a"}}},
  };
  // Each case fails with its Name, and the remaining cases still run.
  for (const auto& c : cases) CheckCase(c);
}

TEST(TerminalScreen, EscapeSequences) {
  // ESC Y takes a row byte then a column byte, each 0x20 above the number: 0x25 gives row 5 and
  // 0x2a column 10; 0x20 gives 0, which clamps to 1, and 0xff clamps to 24,80. A CR inside ESC Y,
  // or right after ESC, ends the sequence and is swallowed without moving the cursor, so "abc" ESC
  // Y CR "d" writes d at column 4.
  const TScreenCase cases[] = {
      {"ESC A up", Goto(5, 5) + ESC "A", 4, 5, {}},
      {"ESC A on row 1 stays", ESC "A", 1, 1, {}},
      {"ESC B down", Goto(5, 5) + ESC "B", 6, 5, {}},
      {"ESC B on row 24 stays", Goto(24, 5) + ESC "B", 24, 5, {}},
      {"ESC C right", Goto(5, 5) + ESC "C", 5, 6, {}},
      {"ESC C at 80 stays", Goto(5, 80) + ESC "C", 5, 80, {}},
      {"ESC D left", Goto(5, 5) + ESC "D", 5, 4, {}},
      {"ESC H home", Goto(5, 5) + ESC "H", 1, 1, {}},
      {"ESC I up one row", Goto(5, 5) + ESC "I", 4, 5, {}},
      {"ESC I on row 1 inserts a line",
       LabelRows(1, 2) + Goto(1, 5) + ESC "I",
       1,
       5,
       {{1, ""}, {2, "Row 1"}, {3, "Row 2"}}},
      {"ESC J erases to end of screen",
       LabelRows(1, 4) + Goto(2, 3) + ESC "J",
       2,
       3,
       {{1, "Row 1"}, {2, "Ro"}, {3, ""}, {4, ""}}},
      {"ESC K erases to end of line",
       LabelRows(1, 2) + Goto(1, 3) + ESC "K",
       1,
       3,
       {{1, "Ro"}, {2, "Row 2"}}},
      {"ESC L inserts a line, cursor stays",
       LabelRows(1, 3) + Goto(2, 4) + ESC "L",
       2,
       4,
       {{1, "Row 1"}, {2, ""}, {3, "Row 2"}, {4, "Row 3"}}},
      {"ESC L pushes row 24 out",
       LabelRows(23, 24) + Goto(23, 1) + ESC "L",
       23,
       1,
       {{23, ""}, {24, "Row 23"}}},
      {"ESC M deletes a line, column 1",
       LabelRows(1, 3) + Goto(2, 4) + ESC "M",
       2,
       1,
       {{1, "Row 1"}, {2, "Row 3"}, {3, ""}}},
      {"ESC Y addresses row 5 column 10", "\x1bY\x25\x2a", 5, 10, {}},
      {"ESC Y 0x21 0x21 is top left", Goto(9, 9) + "\x1bY\x21\x21", 1, 1, {}},
      {"ESC Y 0x20 0x20 is top left too", Goto(9, 9) + "\x1bY\x20\x20", 1, 1, {}},
      {"ESC Y clamps large values", "\x1bY\xff\xff", 24, 80, {}},
      {"ESC Y broken off by CR at the row", "abc\x1bY\rd", 1, 5, {{1, "abcd"}}},
      {"ESC Y broken off by CR at the column", "abc\x1bY\x25\rd", 1, 5, {{1, "abcd"}}},
      {"ESC < is ignored, the next byte is text", ESC "<A", 1, 2, {{1, "A"}}},
      {"unknown escape byte is consumed", ESC "xA", 1, 2, {{1, "A"}}},
      {"ESC ESC: the second is consumed", ESC ESC "A", 1, 2, {{1, "A"}}},
      {"ESC then CR: the CR is consumed", "ab" ESC "\rc", 1, 4, {{1, "abc"}}},
  };
  // Same checks as the control-character table.
  for (const auto& c : cases) CheckCase(c);
}

TEST(TerminalScreen, CsiSequences) {
  // A CSI H needs two numbers, or a row and a semicolon; a row alone moves nothing, and a leading
  // semicolon ends the sequence so "5H" prints as text. Counts clamp to the screen, 0 moves or
  // inserts nothing, and numbers far past 32 or 64 bits still clamp rather than wrap. CSI 1 J and
  // 1 K blank up to but not including the cursor cell: from 2,3, row 2 keeps its 'w'.
  const TScreenCase cases[] = {
      {"CSI A, B, C, D by one", Goto(5, 5) + ESC "[A" ESC "[C" ESC "[C", 4, 7, {}},
      {"CSI B, D by one", Goto(5, 5) + ESC "[B" ESC "[D", 6, 4, {}},
      {"CSI A at the edge", ESC "[A" ESC "[D", 1, 1, {}},
      {"CSI H home", Goto(5, 5) + ESC "[H", 1, 1, {}},
      {"CSI f home", Goto(5, 5) + ESC "[f", 1, 1, {}},
      {"CSI 5;10 H", ESC "[5;10H", 5, 10, {}},
      {"CSI 5;10 f", ESC "[5;10f", 5, 10, {}},
      {"CSI 30;99 H clamps", ESC "[30;99H", 24, 80, {}},
      {"CSI 0;0 H is top left", Goto(7, 7) + ESC "[0;0H", 1, 1, {}},
      {"CSI 5;H takes column 1", ESC "[5;H", 5, 1, {}},
      {"CSI 5 H changes nothing", Goto(3, 3) + ESC "[5H", 3, 3, {{5, ""}, {3, ""}}},
      {"CSI ;5H: the semicolon ends it", ESC "[;5H", 1, 3, {{1, "5H"}}},
      {"CSI 3 A", Goto(5, 5) + ESC "[3A", 2, 5, {}},
      {"CSI 9 A stops at row 1", Goto(5, 5) + ESC "[9A", 1, 5, {}},
      {"CSI 5 A from row 5 reaches row 1", Goto(5, 5) + ESC "[5A", 1, 5, {}},
      {"CSI 5 D from column 5 reaches column 1", Goto(5, 5) + ESC "[5D", 5, 1, {}},
      {"CSI 75 C from column 5 reaches column 80", Goto(5, 5) + ESC "[75C", 5, 80, {}},
      {"CSI 0 A does not move", Goto(5, 5) + ESC "[0A", 5, 5, {}},
      {"CSI 30 B stops at row 24", Goto(5, 5) + ESC "[30B", 24, 5, {}},
      {"CSI 19 B reaches row 24", Goto(5, 5) + ESC "[19B", 24, 5, {}},
      {"CSI 5 C", Goto(5, 5) + ESC "[5C", 5, 10, {}},
      {"CSI 0 C does not move", Goto(5, 5) + ESC "[0C", 5, 5, {}},
      {"CSI 99 D stops at column 1", Goto(5, 50) + ESC "[99D", 5, 1, {}},
      {"CSI 0 J erases to end of screen",
       LabelRows(1, 3) + Goto(2, 3) + ESC "[0J",
       2,
       3,
       {{1, "Row 1"}, {2, "Ro"}, {3, ""}}},
      {"CSI 1 J erases to start of screen, cursor cell kept",
       LabelRows(1, 3) + Goto(2, 3) + ESC "[1J",
       2,
       3,
       {{1, ""}, {2, "  w 2"}, {3, "Row 3"}}},
      {"CSI 2 J blanks, cursor stays",
       LabelRows(1, 3) + Goto(2, 3) + ESC "[2J",
       2,
       3,
       {{1, ""}, {2, ""}, {3, ""}}},
      {"CSI 3 J does nothing", LabelRows(1, 1) + Goto(1, 3) + ESC "[3J", 1, 3, {{1, "Row 1"}}},
      {"CSI 0 K", LabelRows(1, 1) + Goto(1, 3) + ESC "[0K", 1, 3, {{1, "Ro"}}},
      {"CSI 1 K erases to start of line", LabelRows(1, 1) + Goto(1, 3) + ESC "[1K", 1, 3, {{1, "  w 1"}}},
      {"CSI 2 K blanks the row, column 1",
       LabelRows(1, 2) + Goto(1, 3) + ESC "[2K",
       1,
       1,
       {{1, ""}, {2, "Row 2"}}},
      {"CSI 9 K does nothing", LabelRows(1, 1) + Goto(1, 3) + ESC "[9K", 1, 3, {{1, "Row 1"}}},
      {"CSI 2 L",
       LabelRows(1, 2) + Goto(1, 4) + ESC "[2L",
       1,
       4,
       {{1, ""}, {2, ""}, {3, "Row 1"}, {4, "Row 2"}}},
      {"CSI 0 L inserts none", LabelRows(1, 1) + ESC "[0L", 1, 1, {{1, "Row 1"}}},
      {"CSI 3 M on row 22 deletes 22..24",
       LabelRows(20, 24) + Goto(22, 5) + ESC "[3M",
       22,
       1,
       {{21, "Row 21"}, {22, ""}, {23, ""}, {24, ""}}},
      {"CSI 1 M pulls the rows below up",
       LabelRows(1, 3) + Goto(1, 4) + ESC "[1M",
       1,
       1,
       {{1, "Row 2"}, {2, "Row 3"}}},
      {"CSI 0 M deletes none", LabelRows(1, 1) + Goto(1, 4) + ESC "[0M", 1, 4, {{1, "Row 1"}}},
      {"CSI L and M without a number", LabelRows(1, 2) + ESC "[L" ESC "[M" ESC "[M", 1, 1, {{1, "Row 2"}}},
      {"CSI J and K without a number",
       LabelRows(1, 2) + Goto(1, 2) + ESC "[K" + Goto(2, 3) + ESC "[J",
       2,
       3,
       {{1, "R"}, {2, "Ro"}}},
      {"a huge count deletes everything below",
       LabelRows(1, 24) + Goto(3, 1) + ESC "[99999999999999M",
       3,
       1,
       {{2, "Row 2"}, {3, ""}, {24, ""}}},
      {"huge coordinates clamp", ESC "[99999999999999999999;99999999999999999999H", 24, 80, {}},
      {"an unknown final byte is consumed", ESC "[5xA", 1, 2, {{1, "A"}}},
      {"a second parameter ends with other bytes", ESC "[5;7xA", 1, 2, {{1, "A"}}},
      {"an unknown byte after CSI is consumed", ESC "[?A", 1, 2, {{1, "A"}}},
      {"parameters do not carry over", ESC "[5;7x" ESC "[3;4H", 3, 4, {}},
  };
  // Each CSI case also proves the parser is idle afterwards, which covers the unknown final bytes
  // being consumed.
  for (const auto& c : cases) CheckCase(c);
}

// With the option on, CR also feeds a line, scrolling on row 24, while LF keeps the column as
// without it.
TEST(TerminalScreen, CrLfOption) {
  const TScreenCase cases[] = {
      {"CR also feeds a line", "abc\rX", 2, 2, {{1, "abc"}, {2, "X"}}},
      {"CR on row 24 scrolls", LabelRows(1, 2) + Goto(24, 10) + "\r", 24, 1, {{1, "Row 2"}}},
      {"LF alone is unchanged", Goto(5, 30) + "\n", 6, 30, {}},
  };
  // The same CheckCase, with CR/LF switched on before writing.
  for (const auto& c : cases) CheckCase(c, true);
}

TEST(TerminalAttributes, SelectGraphicRendition) {
  // Expected attributes of the cell an X lands on after the case's sequences.
  const struct {
    std::string Input;
    // Flags combine with |, as the bold, underline and italic case expects.
    TFontStyles Style;
    // The defaults are Black on White, as the empty input shows.
    TCellColour Foreground, Background;
  } cases[] = {
      {"", StyleNone, Black, White},
      {ESC "[1m", StyleBold, Black, White},
      {ESC "[4m", StyleUnderline, Black, White},
      {ESC "[5m", StyleItalic, Black, White},
      {ESC "[7m", StyleBold, Grey, White},
      {ESC "[1m" ESC "[4m" ESC "[5m", StyleBold | StyleUnderline | StyleItalic, Black, White},
      {ESC "[1m" ESC "[4m" ESC "[22m", StyleUnderline, Black, White},
      {ESC "[1m" ESC "[4m" ESC "[27m", StyleUnderline, Black, White},
      {ESC "[4m" ESC "[5m" ESC "[24m", StyleItalic, Black, White},
      {ESC "[4m" ESC "[5m" ESC "[25m", StyleUnderline, Black, White},
      {ESC "[31m", StyleNone, Red, White},
      {ESC "[30m" ESC "[32m", StyleNone, Green, White},
      {ESC "[33m", StyleNone, Yellow, White},
      {ESC "[34m", StyleNone, Blue, White},
      {ESC "[35m", StyleNone, Magenta, White},
      {ESC "[36m", StyleNone, Cyan, White},
      {ESC "[37m", StyleNone, White, White},
      {ESC "[40m", StyleNone, Black, Black},
      {ESC "[41m", StyleNone, Black, Red},
      {ESC "[46m", StyleNone, Black, Cyan},
      {ESC "[47m", StyleNone, Black, White},
      {ESC "[31m" ESC "[1m", StyleBold, Black, White},  // a style change resets the colours
      {ESC "[1m" ESC "[31m" ESC "[44m", StyleBold, Red, Blue},
      {ESC "[1m" ESC "[31m" ESC "[0m", StyleNone, Black, White},
      {ESC "[1m" ESC "[31m" ESC "[m", StyleNone, Black, White},
      {ESC "[1m" ESC "[31m" ESC "[00m", StyleNone, Black, White},
      {ESC "[32m" ESC "[1;31m", StyleNone, Green, White},  // only one parameter is honoured
      {ESC "[1m" ESC "[32m" ESC "[2m" ESC "[3m" ESC "[6m" ESC "[8m" ESC "[21m" ESC "[23m" ESC "[26m" ESC
           "[28m" ESC "[29m" ESC "[38m" ESC "[39m" ESC "[48m" ESC "[99m",
       StyleBold, Green, White},
      {ESC "[031m", StyleNone, Red, White},
  };
  // Attributes are read off a written cell, so each case writes an X after its sequences into a
  // fresh terminal and checks cell 1,1. The table fixes several mappings: 5m gives italic, 7m bold
  // with a Grey foreground, any style change resets both colours to Black on White, and 0m, m and
  // 00m all reset. After 32m, a 1;31m changes neither the style nor the green. Unknown codes leave
  // the earlier state, and 031 reads as 31.
  for (const auto& c : cases) {
    TSystemTerminal t;
    t.Write(c.Input + "X");
    EXPECT_EQ(t.CharAt(1, 1), 'X') << c.Input.substr(1);
    EXPECT_EQ(t.StyleAt(1, 1), c.Style) << c.Input.substr(1);
    EXPECT_EQ(t.ForegroundAt(1, 1), c.Foreground) << c.Input.substr(1);
    EXPECT_EQ(t.BackgroundAt(1, 1), c.Background) << c.Input.substr(1);
  }
}

TEST(TerminalAttributes, ClearingMovesNoBackground) {
  TSystemTerminal t;
  // 41m sets a red background, but 1m then resets the colours, so X is on white and only Y, after
  // 31m and 44m, is red on blue.
  t.Write(ESC "[41m" ESC "[1mX" ESC "[31m" ESC "[44mY");  // X bold on white after the style change
  ASSERT_EQ(t.BackgroundAt(1, 2), Blue);
  // Erasing blanks character, colour and style; the background stays.
  t.Write(ESC "H" ESC "[K");
  EXPECT_EQ(t.CharAt(1, 2), ' ');
  EXPECT_EQ(t.ForegroundAt(1, 2), Black);
  EXPECT_EQ(t.StyleAt(1, 2), StyleNone);
  EXPECT_EQ(t.BackgroundAt(1, 2), Blue);

  // Scrolling moves the text but leaves each background where it was.
  t.Write(ESC "[0m" ESC "[2;1H" ESC "[42m" ESC "[35mG" + Goto(24, 1) + "\n");
  EXPECT_EQ(t.CharAt(1, 1), 'G');
  EXPECT_EQ(t.ForegroundAt(1, 1), Magenta);
  EXPECT_EQ(t.BackgroundAt(1, 1), White);
  EXPECT_EQ(t.BackgroundAt(2, 1), Green);
  EXPECT_EQ(t.BackgroundAt(1, 2), Blue);

  // Line insertion and FF as well.
  t.Write(ESC "H" ESC "L\f");
  EXPECT_EQ(t.BackgroundAt(2, 1), Green);
  EXPECT_EQ(t.RowText(2), "");
  // ResetTerminal alone whitens every background.
  t.ResetTerminal();
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(t.BackgroundAt(r, c), White);
}

// ESC Z shows nothing and queues the three bytes ESC, '/', 'Z' for the computer to read as if
// typed; KeyAvailable reports 0xFF while any byte waits and 0x00 otherwise.
TEST(TerminalKeyboardQueue, IdentifyReplyIsReadAsTyped) {
  TSystemTerminal t;
  EXPECT_EQ(t.KeyAvailable(), 0x00);
  t.Write("a" ESC "Zb");
  EXPECT_EQ(t.RowText(1), "ab");  // nothing of the reply shows
  EXPECT_EQ(t.KeyAvailable(), 0xFF);
  EXPECT_EQ(t.ReadKey(), 0x1B);
  EXPECT_EQ(t.ReadKey(), '/');
  EXPECT_EQ(t.KeyAvailable(), 0xFF);
  EXPECT_EQ(t.ReadKey(), 'Z');
  EXPECT_EQ(t.KeyAvailable(), 0x00);
  // Reading an empty queue yields 0 and changes nothing.
  EXPECT_EQ(t.ReadKey(), 0x00);
  EXPECT_EQ(t.KeyAvailable(), 0x00);
  EXPECT_EQ(t.QueuedKeyCount(), 0u);
  // Queued behind keys already typed.
  t.QueueKeys("ab");
  t.Write(ESC "Z");
  std::string read;
  while (t.KeyAvailable()) read += char(t.ReadKey());
  EXPECT_EQ(read, "ab\x1b/Z");
}

// Reset restores the screen, cursor, attributes, queue and parser, but leaves the CR/LF and local
// echo options as set.
TEST(TerminalReset, BlankScreenDefaultsEmptyQueueOptionsKept) {
  TSystemTerminal t;
  t.SetUseCrLf(true);
  t.SetLocalEcho(true);
  t.Write(ESC "[1m" ESC "[31m" ESC "[42mHello" ESC "Z");
  // Flips the cursor phase so the check below proves reset sets it back to true.
  t.ToggleCursorPhase();
  // Leaves the parser inside a CSI holding 5 and 7; the reset must return it to Normal and drop
  // both numbers.
  t.Write(ESC "[5;7");  // a sequence broken off by the reset
  t.ResetTerminal();
  EXPECT_EQ(t.CursorRow(), 1);
  EXPECT_EQ(t.CursorColumn(), 1);
  EXPECT_TRUE(t.CursorPhase());
  EXPECT_EQ(t.CursorGlyph(), '_');
  EXPECT_EQ(t.RowText(1), "");
  EXPECT_EQ(t.BackgroundAt(1, 1), White);
  EXPECT_EQ(t.KeyAvailable(), 0x00);
  EXPECT_EQ(t.CurrentStyle(), StyleNone);
  EXPECT_EQ(t.CurrentForeground(), Black);
  EXPECT_EQ(t.CurrentBackground(), White);
  EXPECT_EQ(t.ParserState(), TSystemTerminal::TParserState::Normal);
  EXPECT_TRUE(t.UseCrLf());
  EXPECT_TRUE(t.LocalEcho());
  // No digits of the broken-off sequence survive into the next one.
  t.Write(ESC "[3;4H");
  EXPECT_EQ(t.CursorRow(), 3);
  EXPECT_EQ(t.CursorColumn(), 4);
}

// Cursor bounds are checked after every single byte, not only at the end, with CR/LF on.
TEST(TerminalScreen, CursorStaysOnTheScreenWhateverArrives) {
  // Random streams rich in the bytes that start and continue sequences.
  const std::string alphabet =
      std::string("\x1b\x1b\x1b[[[;;YZ0123456789ABCDHIJKLMfm<\r\n\t\b\x7f\f\x01\x04\x05\x13\x18 xy") +
      "\x80\xff\x20\x21\x7e";
  // A fixed seed, so every run feeds the same 400000 bytes and any failure repeats.
  std::mt19937 random(1234);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> anyByte(0, 255);
  TSystemTerminal t;
  t.SetUseCrLf(true);
  for (int i = 0; i < 400000; ++i) {
    // Every seventh byte is any value 0..255; the rest come from the alphabet, whose repeated ESC,
    // '[' and ';' start and extend sequences often.
    const uint8_t b = i % 7 == 0 ? uint8_t(anyByte(random)) : uint8_t(alphabet[pick(random)]);
    t.WriteChar(b);
    ASSERT_GE(t.CursorRow(), 1);
    ASSERT_LE(t.CursorRow(), 24);
    ASSERT_GE(t.CursorColumn(), 1);
    ASSERT_LE(t.CursorColumn(), 80);
    // 'Z' in the alphabet lets ESC Z add replies; a reset empties the queue, which keeps it from
    // growing across the whole run.
    if (t.QueuedKeyCount() > 30000) t.ResetTerminal();
  }
  // At the end no cell may hold a control byte or one above 0x7E: whatever arrived, only printable
  // characters were ever stored.
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) {
      const uint8_t ch = t.CharAt(r, c);
      ASSERT_TRUE(ch >= 0x20 && ch <= 0x7E) << r << "," << c;
    }
}
