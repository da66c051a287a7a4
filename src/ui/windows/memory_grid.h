#pragma once
// The memory editor's grid: 17 columns (column 0 fixed, the row addresses),
// row 0 fixed (the column headers) and any number of data rows. It draws
// nothing of its own; the owner paints each visible cell through a callback,
// so a paint touches only the cells on screen whatever the row count.

#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <optional>

class TMemoryGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct TCell {
    int Column;
    uint32_t Row;
    bool operator==(const TCell&) const = default;
  };
  using TDrawCell = std::function<void(QPainter& painter, int column, uint32_t row, const QRect& rect)>;

  explicit TMemoryGrid(QWidget* parent = nullptr);

  void setDrawCell(TDrawCell draw) { drawCell = std::move(draw); }

  // Cell sizes from the grid's font, bold: a row is the height of "X" plus
  // the width of "|", a data column the width of "XXX", column 0 the width
  // of "XXXXXX". Every size includes the cell's grid line.
  int defaultRowHeight() const { return rowHeight; }
  int defaultColWidth() const { return columnWidth; }
  int firstColWidth() const { return firstColumnWidth; }
  QFont boldFont() const;

  // Rows including the fixed header row.
  void setRowCount(uint32_t rows);
  uint32_t rowCount() const { return rows; }

  // The data rows that fit the view completely, and the first one shown.
  uint32_t visibleDataRows() const;
  uint32_t topRow() const;

  // The current cell. Moving it keeps it inside the data cells and scrolls
  // just far enough to show it.
  int currentColumn() const { return current.Column; }
  uint32_t currentRow() const { return current.Row; }
  void setCurrentRow(int64_t row);
  void setCurrentCell(int column, int64_t row);

  // A cell's rectangle in viewport coordinates (it may lie outside the view),
  // and the cell under a viewport point.
  QRect cellRect(int column, uint32_t row) const;
  std::optional<TCell> cellAt(const QPoint& point) const;

  // Changes that would repaint, made inside one bracket, repaint once when
  // the outermost bracket closes.
  void beginUpdate();
  void endUpdate();

 signals:
  void cellDoubleClicked(int column, uint32_t row);
  void editRequested(int column, uint32_t row);  // Enter or F2 on the current cell
  void scrolled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateMetrics();
  void UpdateScrollRange();
  void Repaint();

  TDrawCell drawCell;
  uint32_t rows = 1;
  TCell current{1, 1};
  int rowHeight = 16;
  int columnWidth = 24;
  int firstColumnWidth = 48;
  int updateDepth = 0;
  bool repaintPending = false;
};
