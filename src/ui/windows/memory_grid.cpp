/*
 * Implements a scrolling grid that a caller-supplied drawCell callback paints cell by cell. Row 0
 * is a header pinned at the top and column 0 is a fixed column; data rows scroll beneath them, and
 * a scroll value of v puts data row v + 1 at the top. Cell sizes come from the bold font's metrics
 * and are recomputed when the font changes. One current data cell is moved by mouse and keys and
 * is kept in view through TopRowShowing. Double-clicks and Enter/F2 are emitted as signals for an
 * editor, and beginUpdate/endUpdate merge repaints.
 */
#include "windows/memory_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "windows/inspection_format.h"

TMemoryGrid::TMemoryGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Focus by click only: the grid is no tab stop.
  setFocusPolicy(Qt::ClickFocus);
  // Every pixel is painted here: nothing needs to be cleared first.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateMetrics();
}

QFont TMemoryGrid::boldFont() const {
  QFont bold = font();
  bold.setBold(true);
  return bold;
}

void TMemoryGrid::UpdateMetrics() {
  const QFontMetrics bold(boldFont());
  // The row height is the bold text height plus the width of '|' as padding. The columns fit three
  // and six bold 'X' glyphs.
  rowHeight = bold.height() + bold.horizontalAdvance('|');
  columnWidth = bold.horizontalAdvance("XXX");
  firstColumnWidth = bold.horizontalAdvance("XXXXXX");
  // The scroll value counts rows, not pixels, so one step moves one row.
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollRange();
  Repaint();
}

void TMemoryGrid::setRowCount(uint32_t count) {
  // At least the header row always exists. The current row is clamped again against the new count.
  rows = std::max<uint32_t>(count, 1);
  current.Row = ClampDataRow(current.Row, rows);
  UpdateScrollRange();
  Repaint();
}

uint32_t TMemoryGrid::visibleDataRows() const {
  // Example: a 340-pixel viewport with 20-pixel rows gives (340 - 20) / 20 = 16 data rows. The
  // result is at least 1, and the inner max guards against dividing by zero.
  const int height = viewport()->height() - rowHeight;
  return uint32_t(std::max(1, height / std::max(rowHeight, 1)));
}

uint32_t TMemoryGrid::topRow() const { return uint32_t(verticalScrollBar()->value()) + 1; }

void TMemoryGrid::UpdateScrollRange() {
  // Example: 4097 rows (4096 data rows) with 16 visible give a range of 0..4080, so the top row is
  // at most 4081 and the last page ends on row 4096.
  const uint32_t dataRows = rows > 1 ? rows - 1 : 0;
  const uint32_t visible = visibleDataRows();
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(int(visible));
  bar->setRange(0, dataRows > visible ? int(dataRows - visible) : 0);
}

void TMemoryGrid::setCurrentRow(int64_t row) { setCurrentCell(current.Column, row); }

void TMemoryGrid::setCurrentCell(int column, int64_t row) {
  current.Column = std::clamp(column, 1, MemoryGridColumns - 1);
  current.Row = ClampDataRow(row, rows);
  // The top row is written back as top - 1, the inverse of topRow(). A changed value reaches
  // scrollContentsBy, which repaints and emits scrolled.
  const uint32_t top = TopRowShowing(current.Row, topRow(), visibleDataRows(), rows);
  verticalScrollBar()->setValue(int(top - 1));
  Repaint();
}

QRect TMemoryGrid::cellRect(int column, uint32_t row) const {
  const int x = column == 0 ? 0 : firstColumnWidth + (column - 1) * columnWidth;
  const int width = column == 0 ? firstColumnWidth : columnWidth;
  // Data row r sits at rowHeight * (1 + r - top); with top 10 and 20-pixel rows, row 12 is at y =
  // 60. Rows above the view get a negative y, and the clamp keeps distant rows within int range.
  const int64_t y = row == 0 ? 0 : int64_t(rowHeight) * (1 + int64_t(row) - int64_t(topRow()));
  return QRect(x, int(std::clamp<int64_t>(y, -1000000, 1000000)), width, rowHeight);
}

std::optional<TMemoryGrid::TCell> TMemoryGrid::cellAt(const QPoint& point) const {
  if (point.x() < 0 || point.y() < 0) return std::nullopt;
  int column = 0;
  if (point.x() >= firstColumnWidth) {
    // Example: with a first column of 60 pixels and 30-pixel columns, x = 100 gives 1 + 40 / 30 =
    // 2.
    column = 1 + (point.x() - firstColumnWidth) / columnWidth;
    if (column >= MemoryGridColumns) return std::nullopt;
  }
  const int band = point.y() / rowHeight;
  // Band 0 is the header; band b maps to data row topRow() + b - 1. Points below the last row give
  // nullopt.
  const uint32_t row = band == 0 ? 0 : topRow() + uint32_t(band - 1);
  if (row >= rows) return std::nullopt;
  return TCell{column, row};
}

void TMemoryGrid::beginUpdate() { ++updateDepth; }

void TMemoryGrid::endUpdate() {
  // Only the outermost endUpdate repaints, and only if a Repaint was requested meanwhile. An
  // endUpdate at depth 0 is ignored.
  if (updateDepth > 0 && --updateDepth == 0 && repaintPending) {
    repaintPending = false;
    viewport()->update();
  }
}

void TMemoryGrid::Repaint() {
  if (updateDepth > 0)
    repaintPending = true;
  else
    viewport()->update();
}

void TMemoryGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  if (!drawCell) {
    painter.fillRect(dirty, palette().color(QPalette::Base));
    return;
  }
  // Only the rows and columns on screen (plus a partly visible last row).
  const uint32_t top = topRow();
  // bands covers the whole rows that fit plus a partly visible one; the loop stops at the first
  // row past the grid.
  const int bands = viewport()->height() / rowHeight + 1;
  int bottom = 0;
  for (int band = 0; band <= bands; ++band) {
    const uint32_t row = band == 0 ? 0 : top + uint32_t(band - 1);
    if (row >= rows) break;
    const int y = band * rowHeight;
    // bottom follows the last existing band, including bands skipped by the dirty check, so the
    // grid lines and the empty fill below reach the right place.
    bottom = y + rowHeight;
    if (y + rowHeight <= dirty.top() || y > dirty.bottom()) continue;
    for (int column = 0; column < MemoryGridColumns; ++column) {
      const QRect cell = cellRect(column, row);
      // The grid line takes the cell's last pixel column and row.
      drawCell(painter, column, row, QRect(cell.x(), y, cell.width() - 1, rowHeight - 1));
    }
  }
  // The grid lines, all at once.
  painter.setPen(palette().color(QPalette::Mid));
  const int right = firstColumnWidth + (MemoryGridColumns - 1) * columnWidth;
  for (int column = 0; column < MemoryGridColumns; ++column) {
    // right() is the cell's last pixel column, the one drawCell leaves unpainted for the grid
    // line.
    const int x = cellRect(column, 0).right();
    painter.drawLine(x, 0, x, bottom - 1);
  }
  // The horizontal lines fall on each band's last pixel row, the header's included.
  for (int y = rowHeight - 1; y < bottom; y += rowHeight) painter.drawLine(0, y, right - 1, y);
  // What lies beyond the last column and below the last row.
  const QColor empty = palette().color(QPalette::Base);
  // The viewport is opaque and not auto-filled, so any area left unpainted would show stale
  // pixels.
  if (right < viewport()->width()) painter.fillRect(right, 0, viewport()->width() - right, bottom, empty);
  if (bottom < viewport()->height())
    painter.fillRect(0, bottom, viewport()->width(), viewport()->height() - bottom, empty);
  if (hasFocus() && current.Row >= top && current.Row < top + uint32_t(bands)) {
    // The focus frame is shrunk by one pixel so it leaves the grid lines alone.
    const QRect cell = cellRect(current.Column, current.Row).adjusted(0, 0, -1, -1);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = cell;
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void TMemoryGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes the number of visible rows and with it the scroll range.
  UpdateScrollRange();
}

void TMemoryGrid::mousePressEvent(QMouseEvent* event) {
  QAbstractScrollArea::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // A click on a data cell makes it current; the fixed cells are no cells to
  // stand on.
  if (const auto cell = cellAt(event->position().toPoint()); cell && cell->Column > 0 && cell->Row > 0)
    setCurrentCell(cell->Column, cell->Row);
}

void TMemoryGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Fixed cells are reported as well; the receiver decides what to do with them.
  if (const auto cell = cellAt(event->position().toPoint())) emit cellDoubleClicked(cell->Column, cell->Row);
}

void TMemoryGrid::keyPressEvent(QKeyEvent* event) {
  // Rows out of range such as row - 1 or row + page go to setCurrentCell unchecked, which passes
  // them through ClampDataRow. int64_t keeps row - page from wrapping below zero.
  const int64_t page = visibleDataRows();
  const int64_t row = current.Row;
  switch (event->key()) {
    case Qt::Key_Up: setCurrentRow(row - 1); break;
    case Qt::Key_Down: setCurrentRow(row + 1); break;
    case Qt::Key_PageUp: setCurrentRow(row - page); break;
    case Qt::Key_PageDown: setCurrentRow(row + page); break;
    case Qt::Key_Left: setCurrentCell(current.Column - 1, row); break;
    case Qt::Key_Right: setCurrentCell(current.Column + 1, row); break;
    case Qt::Key_Home:
      if (event->modifiers() & Qt::ControlModifier)
        setCurrentCell(1, 1);
      else
        setCurrentCell(1, row);
      break;
    case Qt::Key_End:
      if (event->modifiers() & Qt::ControlModifier)
        setCurrentCell(MemoryGridColumns - 1, rows);
      else
        setCurrentCell(MemoryGridColumns - 1, row);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
      setCurrentCell(current.Column, current.Row);  // scrolled away by the wheel: back into view
      emit editRequested(current.Column, current.Row);
      break;
    // Other keys go to the scroll area unaccepted, for its own scrolling.
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void TMemoryGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Repaints to show or hide the focus frame.
  Repaint();
}

void TMemoryGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  Repaint();
}

void TMemoryGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // The cell sizes follow the new font; the editor also watches FontChange to prepare its texts
  // again.
  if (event->type() == QEvent::FontChange) UpdateMetrics();
}

// The deltas are unused: paintEvent works everything out from the scroll value. scrolled lets an
// overlay editor follow its cell.
void TMemoryGrid::scrollContentsBy(int, int) {
  Repaint();
  emit scrolled();
}
