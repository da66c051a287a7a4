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

int FloorDivide(int value, int divisor) {
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

void TrimRight(std::string& text) { text.erase(text.find_last_not_of(' ') + 1); }

}  // namespace

TTerminalCell TerminalCellAt(int x, int y) {
  return {std::clamp(FloorDivide(y - kRowStart, kRowPitch) + 1, 1, TSystemTerminal::Rows),
          std::clamp(FloorDivide(x - kColumnStart, kColumnPitch), 1, TSystemTerminal::Columns)};
}

void TTerminalSelection::Start(TTerminalCell cell) {
  Anchor_ = Current_ = cell;
  Dragging_ = true;
  Selected_ = false;
}

void TTerminalSelection::Extend(TTerminalCell cell) {
  if (!Dragging_) return;
  Current_ = cell;
  Selected_ = Selected_ || cell != Anchor_;
}

void TTerminalSelection::Clear() {
  Dragging_ = false;
  Selected_ = false;
}

std::pair<int, int> TTerminalSelection::Columns(int row) const {
  const TTerminalCell first = First(), last = Last();
  if (Empty() || row < first.Row || row > last.Row) return {1, 0};
  return {row == first.Row ? first.Column : 1, row == last.Row ? last.Column : TSystemTerminal::Columns};
}

std::string ScreenText(const TSystemTerminal& terminal) {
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
