// Which rows of the screen differ from the ones last drawn.

#include "terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/system_terminal.h"
#include "terminal/terminal_selection.h"

namespace {

// Bit row-1 stands for row, so a set holding bits 0 and 4 gives "1,5", and an empty set gives "".
std::string RowList(TTerminalRows rows) {
  std::string list;
  for (int row = 1; row <= TSystemTerminal::Rows; ++row)
    if (rows.test(size_t(row - 1))) {
      if (!list.empty()) list += ',';
      list += std::to_string(row);
    }
  return list;
}

}  // namespace

// The expected rows are those whose look differs from the last take. A cursor move changes both
// its old row and its new row, so moving from row 5 down gives "5,6".
TEST(TerminalFrame, ReportsTheRowsEachChangeTouches) {
  struct TCase {
    const char* Name;
    const char* Bytes;  // written after the cursor is put at row 5, column 10
    bool Blink;
    const char* Rows;
  };
  const TCase cases[] = {
      {"nothing", "", false, ""},
      {"a character", "x", false, "5"},
      {"the cursor to another row", "\x1b[B", false, "5,6"},
      {"the cursor within its row", "\x1b[C", false, "5"},
      {"an unfinished sequence", "\x1b[3", false, ""},
      {"a colour only", "\x1b[41m", false, ""},
      {"the background of a blank", "\x1b[41m ", false, "5"},
      {"the blink", "", true, "5"},
      {"an erased row", "\x1b[20;1H\x1b[2K", false, "5,20"},
      {"a scroll", "\x1b[24;1H\n", false, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSystemTerminal terminal;
    // Every row different, so that a scroll changes each one.
    for (int row = 1; row <= TSystemTerminal::Rows; ++row)
      terminal.Write("\x1b[" + std::to_string(row) + ";1H" + std::string(size_t(row), '#'));
    // The cursor is parked on row 5 so that every case's bytes and the blink start from the same
    // cell.
    terminal.Write("\x1b[5;10H");
    TTerminalSelection selection;
    TTerminalFrame frame;
    // A new frame reports all 24 rows on its first take. That take also sets the baseline each
    // case is compared against.
    EXPECT_EQ(frame.TakeChangedRows(terminal, selection).count(), 24u);
    terminal.Write(c.Bytes);
    if (c.Blink) terminal.ToggleCursorPhase();
    EXPECT_EQ(RowList(frame.TakeChangedRows(terminal, selection)), c.Rows);
    // Taken: the same look again is no change.
    EXPECT_EQ(RowList(frame.TakeChangedRows(terminal, selection)), "");
  }
}

TEST(TerminalFrame, SelectionAndInvalidate) {
  TSystemTerminal terminal;
  TTerminalSelection selection;
  TTerminalFrame frame;
  frame.TakeChangedRows(terminal, selection);
  selection.Start({3, 70}, terminal);
  selection.Extend({4, 2}, terminal);
  // Extending from 4,2 to 4,5 alters only row 4's inverted cells. Clearing then restores both
  // rows.
  EXPECT_EQ(RowList(frame.TakeChangedRows(terminal, selection)), "3,4");
  selection.Extend({4, 5}, terminal);
  EXPECT_EQ(RowList(frame.TakeChangedRows(terminal, selection)), "4");
  selection.Clear();
  EXPECT_EQ(RowList(frame.TakeChangedRows(terminal, selection)), "3,4");
  // After Invalidate, every row is reported again even though nothing on the screen changed.
  frame.Invalidate();
  EXPECT_EQ(frame.TakeChangedRows(terminal, selection).count(), 24u);
}
