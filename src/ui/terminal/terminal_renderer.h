#pragma once
// Drawing the terminal's screen into an image: the cell geometry, the font and
// two caches. Each character in each style is laid out by Qt once, as a
// coverage mask; a cell picture (outline, background, character in its
// colour) is blended from a mask in plain arithmetic and kept, so a full
// redraw costs one copy per cell rather than one text layout per cell.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <array>
#include <vector>

#include "terminal/system_terminal.h"
#include "terminal/terminal_frame.h"

// Each drawing surface is this large; the 80 x 24 cells fill it.
inline constexpr int kTerminalSurfaceWidth = 891;
inline constexpr int kTerminalSurfaceHeight = 550;

// Cell (row, column), counted from 1, has its text origin here. Its picture
// spans from one pixel left of the origin, 13 pixels wide and 22 high, with a
// white outline; the next cell to the right starts 11 pixels on and covers
// this one's right edge.
constexpr QPoint TerminalCellOrigin(int row, int column) { return {11 * column - 6, 22 * (row - 1) + 4}; }
inline constexpr int kTerminalCellPictureWidth = 13;
inline constexpr int kTerminalCellPictureHeight = 22;

// "Courier New" at 12 points, falling back to a metric-compatible fixed-pitch
// font (Liberation Mono) where it is not installed; never a proportional one.
QFont TerminalFont();

// A white surface for Render, with the design resolution of 96 dots per inch
// so the font's 12 points are 16 pixels on every screen, as the fixed cell
// grid needs.
QImage NewTerminalSurface();

// Inverts the colours of cells `firstColumn` to `lastColumn` of a row, drawn
// on `surface` (from NewTerminalSurface): a selection's look.
void InvertCells(QImage& surface, int row, int firstColumn, int lastColumn);

class TTerminalRenderer {
 public:
  TTerminalRenderer();

  // Draws every cell of the given rows (all by default) onto `surface` (from
  // NewTerminalSurface): the cell's background inside a white outline, its
  // character in its text colour and style, and the cursor glyph in place
  // of the character at the cursor while the cursor phase is on. Rows do
  // not overlap, so a row drawn alone looks as in a full redraw.
  void Render(const TSystemTerminal& terminal, QImage& surface, TTerminalRows rows = TTerminalRows().set());

  // Finished cell pictures kept; forgotten all at once when there are too many.
  qsizetype CachedCells() const { return Cells_.size(); }
  void ForgetCells() { Cells_.clear(); }

  static constexpr int kCellPixels = kTerminalCellPictureWidth * kTerminalCellPictureHeight;
  // How much of each pixel of a cell picture the character covers, 0-255.
  using TGlyphMask = std::array<uint8_t, kCellPixels>;
  using TCellPicture = std::array<QRgb, kCellPixels>;

 private:
  const TGlyphMask& GlyphMask(uint8_t character, TFontStyles style);
  const TCellPicture& CellPicture(quint64 key, uint8_t character, TFontStyles style, TCellColour foreground,
                                  TCellColour background);

  std::array<QFont, 8> Fonts_;  // by style set
  std::array<int, 8> Ascents_{};
  // By style set times 128 plus the 7-bit character; the screen holds
  // printable ASCII only.
  std::vector<TGlyphMask> Masks_;
  std::vector<bool> MaskMade_;
  QHash<quint64, TCellPicture> Cells_;
};
