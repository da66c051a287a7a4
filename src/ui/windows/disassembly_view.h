#pragma once
// The disassembler window's code view: lines of code painted from the top
// address on, the program counter's line marked, breakpoints in the left
// margin (a click there toggles one), a cursor line chosen by click or the
// arrow keys. It scrolls freely over the 64 KB of logical addresses; the
// scroll bar's value is the top address.

#include <QAbstractScrollArea>
#include <QFont>
#include <functional>
#include <optional>
#include <vector>

#include "windows/disassembly_format.h"

class TDisassemblyView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Where the view reads what it shows; each is asked at every refresh.
  struct TSource {
    TByteReader Read;  // logical addresses, without side effects
    std::function<uint16_t()> ProgramCounter;
    std::function<const TSymbolTable*()> Symbols;
    std::function<const std::vector<TBreakpoint>&()> Breakpoints;
  };
  explicit TDisassemblyView(TSource source, QWidget* parent = nullptr);

  // Brings the program counter's line into view (moving only when it is not
  // well inside it already) and repaints.
  void followProgramCounter();
  // Shows an address with a few lines above it and puts the cursor there.
  void showAddress(uint16_t address);
  // Decodes the visible lines anew (memory, symbols or breakpoints changed).
  void refresh();

  uint16_t topAddress() const { return Top; }
  std::optional<uint16_t> cursorAddress() const { return Cursor; }
  void setCursorAddress(uint16_t address);
  const std::vector<TDisassemblyLine>& lines() const { return Lines; }
  // Lines that fit wholly.
  int fullLineCount() const;
  // A line's rectangle in the viewport.
  QRect lineRect(int line) const;
  TDisassemblyGeometry lineGeometry() const { return Geometry; }

 signals:
  // A click in the margin or F2 at the cursor asks to toggle a breakpoint.
  void breakpointToggleRequested(uint16_t address);
  void cursorMoved(uint16_t address);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void SetTop(uint16_t top);
  void ScrollLines(int lines);
  void MoveCursorLines(int lines);
  void ScrollBarAction(int action);
  uint16_t LineBefore(uint16_t address) const;
  uint16_t AlignedTop(uint16_t address) const;
  void MeasureFont();

  TSource Source;
  uint16_t Top = 0;
  std::optional<uint16_t> Cursor;
  std::vector<TDisassemblyLine> Lines;
  TDisassemblyGeometry Geometry;
  QFont BoldFont;
  int CharWidth = 8;
  int Ascent = 12;
};
