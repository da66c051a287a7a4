#pragma once
// Selecting the terminal's text with the mouse, without Qt: which cell a
// pixel of the view falls on, the selected cells in reading order (from the
// anchor cell to the cell under the pointer, whole rows between, as common
// terminals select), and the text that copying takes.
//
// Copied text has each row's trailing blanks removed and its rows joined by
// "\n"; the whole screen leaves out its empty rows at the bottom.

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <utility>

#include "terminal/system_terminal.h"

// A cell, rows and columns counted from 1; ordered as the text is read.
struct TTerminalCell {
  int Row = 1;
  int Column = 1;
  auto operator<=>(const TTerminalCell&) const = default;
};

// The cell drawn at this pixel of the terminal view (see TerminalCellOrigin;
// where two cells' outlines overlap, the right one's); a pixel off the cells
// gives the nearest cell.
TTerminalCell TerminalCellAt(int x, int y);

class TTerminalSelection {
 public:
  // The button went down on a cell: anything selected before is dropped.
  void Start(TTerminalCell cell, const TSystemTerminal& terminal);
  // The pointer moved onto a cell while the button is held: once it has
  // left the anchor cell, the cells from the anchor to this one are selected.
  void Extend(TTerminalCell cell, const TSystemTerminal& terminal);
  // The button came up: the selection stays, but no longer follows the pointer.
  void Finish() { Dragging_ = false; }
  void Clear();
  // Moves the selection with its lines of text as the screen scrolls or rows
  // are inserted or deleted; drops it once any of its lines has left the
  // screen, was wiped or had others put between. Copying then never takes
  // text that moved in under the selected cells.
  void Follow(const TSystemTerminal& terminal);

  bool Empty() const { return !Selected_; }
  TTerminalCell First() const { return std::min(Anchor_, Current_); }
  TTerminalCell Last() const { return std::max(Anchor_, Current_); }
  // The first and last column selected in a row; first > last for none.
  std::pair<int, int> Columns(int row) const;

 private:
  void NoteLines(const TSystemTerminal& terminal);

  TTerminalCell Anchor_;
  TTerminalCell Current_;
  bool Dragging_ = false;
  bool Selected_ = false;
  // The lines (TSystemTerminal::RowLine) of the rows First to Last.
  std::array<uint64_t, TSystemTerminal::Rows> Lines_{};
};

// The whole screen's text.
std::string ScreenText(const TSystemTerminal& terminal);
// The selected cells' text; empty for no selection.
std::string SelectedText(const TSystemTerminal& terminal, const TTerminalSelection& selection);
