/*
 * Each row's look is rebuilt from the terminal and the selection, then compared with the look
 * stored for that row. The row's bit is set, and the new look stored, where the two differ or
 * nothing valid is stored yet.
 */
#include "terminal/terminal_frame.h"

#include <tuple>

#include "terminal/terminal_selection.h"

TTerminalRows TTerminalFrame::TakeChangedRows(const TSystemTerminal& terminal,
                                              const TTerminalSelection& selection) {
  TTerminalRows changed;
  // No row is numbered 0, so with the cursor phase off no row records a cursor column.
  const int cursorRow = terminal.CursorPhase() ? terminal.CursorRow() : 0;
  TRowLook look;
  for (int row = 1; row <= TSystemTerminal::Rows; ++row) {
    for (int column = 1; column <= TSystemTerminal::Columns; ++column) {
      look.Chars[column - 1] = terminal.CharAt(row, column);
      look.Styles[column - 1] = terminal.StyleAt(row, column);
      look.Foregrounds[column - 1] = terminal.ForegroundAt(row, column);
      look.Backgrounds[column - 1] = terminal.BackgroundAt(row, column);
    }
    look.CursorColumn = row == cursorRow ? terminal.CursorColumn() : 0;
    std::tie(look.SelectedFirst, look.SelectedLast) = selection.Columns(row);
    TRowLook& drawn = Rows_[size_t(row - 1)];
    if (Valid_ && look == drawn) continue;
    drawn = look;
    changed.set(size_t(row - 1));
  }
  Valid_ = true;
  return changed;
}
