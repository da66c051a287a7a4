#pragma once
// Which rows of the terminal's screen look different from when they were
// last drawn, without Qt. The view asks on every refresh tick and redraws
// only those rows, so an idle screen costs a comparison and no drawing.
//
// A row's look is everything that reaches its pixels: the cells' characters,
// styles and colours, the cursor glyph while it is shown in that row, and
// the selected (inverted) columns. Comparing the looks themselves, instead
// of having the terminal flag its changes, cannot miss a change made by any
// road (bytes, Reset, blink, mouse).

#include <array>
#include <bitset>
#include <cstdint>

#include "terminal/system_terminal.h"

class TTerminalSelection;

using TTerminalRows = std::bitset<TSystemTerminal::Rows>;  // bit r - 1 for row r

class TTerminalFrame {
 public:
  // The rows whose look differs from the one last taken, now taken as drawn.
  // The first call, and the first after Invalidate, gives every row.
  TTerminalRows TakeChangedRows(const TSystemTerminal& terminal, const TTerminalSelection& selection);
  // Forgets what was drawn: the next call gives every row.
  void Invalidate() { Valid_ = false; }

 private:
  struct TRowLook {
    std::array<uint8_t, TSystemTerminal::Columns> Chars{};
    std::array<TFontStyles, TSystemTerminal::Columns> Styles{};
    std::array<TCellColour, TSystemTerminal::Columns> Foregrounds{};
    std::array<TCellColour, TSystemTerminal::Columns> Backgrounds{};
    int CursorColumn = 0;  // 0: no cursor glyph in this row
    int SelectedFirst = 1, SelectedLast = 0;
    bool operator==(const TRowLook&) const = default;
  };

  std::array<TRowLook, TSystemTerminal::Rows> Rows_{};
  bool Valid_ = false;
};
