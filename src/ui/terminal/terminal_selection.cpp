/*
 * Maps pixels of the terminal view to cells and keeps a mouse selection tied to the text it
 * covers. Start and Extend record the anchor cell and the pointer cell, and store the lines of the
 * rows from First to Last in Lines_. Follow later searches the screen for that same run of lines.
 * It shifts both cells by the distance it finds, or clears the selection when the run is gone.
 * Columns, ScreenText and SelectedText turn the selection and the screen into column ranges and
 * copied text.
 */
#include "terminal/terminal_selection.h"

#include <algorithm>

#include "terminal/system_terminal.h"

namespace {

// The cell grid of TerminalCellOrigin: column c starts one pixel left of
// 11 c - 6 (its outline), row r at 22 (r - 1) + 4.
constexpr int kColumnPitch = 11;
constexpr int kColumnStart = -7;
constexpr int kRowPitch = 22;
constexpr int kRowStart = 4;

// Rounds toward minus infinity, so a pixel left of or above the grid lands before cell 1 and is
// then clamped: -1 / 22 gives -1, and -23 / 22 gives -2.
int FloorDivide(int value, int divisor) {
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// For a string of only blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// string is erased.
void TrimRight(std::string& text) { text.erase(text.find_last_not_of(' ') + 1); }

}  // namespace

// Example: x = 15 gives (15 + 7) / 11 = 2, column 2; y = 26 gives (26 - 4) / 22 + 1 = 2, row 2; y
// = 3 gives -1 + 1 = 0, clamped to row 1.
TTerminalCell TerminalCellAt(int x, int y) {
  return {std::clamp(FloorDivide(y - kRowStart, kRowPitch) + 1, 1, TSystemTerminal::Rows),
          std::clamp(FloorDivide(x - kColumnStart, kColumnPitch), 1, TSystemTerminal::Columns)};
}

void TTerminalSelection::Start(TTerminalCell cell, const TSystemTerminal& terminal) {
  Anchor_ = Current_ = cell;
  Dragging_ = true;
  Selected_ = false;
  NoteLines(terminal);
}

void TTerminalSelection::Extend(TTerminalCell cell, const TSystemTerminal& terminal) {
  // The anchor first goes where its text went since the last look.
  Follow(terminal);
  // Follow may have cleared the selection, which also ends the drag, so later moves are ignored
  // until the next Start.
  if (!Dragging_) return;
  Current_ = cell;
  // Stays set once the pointer has left the anchor, even if it returns to the anchor cell.
  Selected_ = Selected_ || cell != Anchor_;
  NoteLines(terminal);
}

void TTerminalSelection::Clear() {
  Dragging_ = false;
  Selected_ = false;
}

void TTerminalSelection::NoteLines(const TSystemTerminal& terminal) {
  for (int row = First().Row; row <= Last().Row; ++row)
    Lines_[size_t(row - First().Row)] = terminal.RowLine(row);
}

// Only the topmost row that matches the first stored line is tried; if the rows after it differ,
// the selection is dropped.
void TTerminalSelection::Follow(const TSystemTerminal& terminal) {
  if (!Dragging_ && !Selected_) return;
  const int count = Last().Row - First().Row + 1;
  int found = 0;
  // The search stops where a block of count rows would run past the bottom row.
  for (int row = 1; row + count - 1 <= TSystemTerminal::Rows && !found; ++row)
    if (terminal.RowLine(row) == Lines_[0]) found = row;
  for (int i = 1; found && i < count; ++i)
    if (terminal.RowLine(found + i) != Lines_[size_t(i)]) found = 0;
  if (!found) {
    Clear();
    return;
  }
  const int moved = found - First().Row;
  Anchor_.Row += moved;
  Current_.Row += moved;
}

std::pair<int, int> TTerminalSelection::Columns(int row) const {
  const TTerminalCell first = First(), last = Last();
  // Example: with first (3, 5) and last (5, 2), row 3 gives {5, Columns}, row 4 gives {1, Columns}
  // and row 5 gives {1, 2}.
  if (Empty() || row < first.Row || row > last.Row) return {1, 0};
  return {row == first.Row ? first.Column : 1, row == last.Row ? last.Column : TSystemTerminal::Columns};
}

std::string ScreenText(const TSystemTerminal& terminal) {
  // Empty rows at the bottom are skipped; a screen with every row empty gives an empty string.
  int lastRow = TSystemTerminal::Rows;
  while (lastRow > 0 && terminal.RowText(lastRow).empty()) --lastRow;
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    if (row > 1) text += '\n';
    text += terminal.RowText(row);
  }
  return text;
}

std::string SelectedText(const TSystemTerminal& terminal, const TTerminalSelection& selection) {
  std::string text;
  if (selection.Empty()) return text;
  for (int row = selection.First().Row; row <= selection.Last().Row; ++row) {
    const auto [first, last] = selection.Columns(row);
    std::string line;
    for (int column = first; column <= last; ++column) line += char(terminal.CharAt(row, column));
    TrimRight(line);
    if (row > selection.First().Row) text += '\n';
    text += line;
  }
  return text;
}
