// The terminal view rendered offscreen: geometry, timers, repainting only
// changed rows, font and the pixels of a few cells.

#include "terminal/terminal_view.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QTimer>

#include "terminal/system_terminal.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;

// Pixels of a cell's interior darker than mid-grey: the glyph in black ink.
int InkIn(const QImage& image, int row, int column, int fromY = 1, int toY = 20) {
  const QPoint o = TerminalCellOrigin(row, column);
  int ink = 0;
  for (int y = o.y() + fromY; y <= o.y() + toY; ++y)
    for (int x = o.x(); x <= o.x() + 9; ++x) ink += qGray(image.pixel(x, y)) < 100;
  return ink;
}

QImage Shot(TTerminalView& view) {
  view.RefreshTimerTimer();
  return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(TerminalView, GeometryTimersAndFocus) {
  TSystemTerminal terminal;
  QWidget panel;
  auto* view = new TTerminalView(terminal, &panel);
  EXPECT_EQ(view->parentWidget(), &panel);
  EXPECT_EQ(view->pos(), QPoint(0, 0));
  EXPECT_EQ(view->size(), QSize(891, 550));
  EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(view->RefreshTimer().isActive());
  EXPECT_EQ(view->RefreshTimer().interval(), 50);
  EXPECT_TRUE(view->BlinkTimer().isActive());
  EXPECT_EQ(view->BlinkTimer().interval(), 600);
  view->RefreshTimerTimer();
  EXPECT_TRUE(view->RefreshTimer().isActive());

  EXPECT_TRUE(terminal.CursorPhase());
  view->BlinkTimerTimer();
  EXPECT_FALSE(terminal.CursorPhase());
  EXPECT_TRUE(view->BlinkTimer().isActive());
}

namespace {

// The view's paint events and the region each asked for.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int Paints = 0;
  QRegion Painted;
  void Clear() {
    Paints = 0;
    Painted = {};
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Paints;
      Painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

QRect RowRect(int row) { return QRect(0, TerminalCellOrigin(row, 1).y(), 891, 22); }

}  // namespace

// A refresh with nothing new on the screen draws and repaints nothing; a
// byte, the cursor's blink or a selection redraws just the rows it touched.
TEST(TerminalView, RepaintsOnlyRowsThatChanged) {
  TSystemTerminal terminal;
  terminal.Write("Kestrel\r\n");
  TTerminalView view(terminal, nullptr);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  TPaintCounter counter(view);
  view.RefreshTimerTimer();
  EXPECT_EQ(view.DrawnRows(), 24u);
  QCoreApplication::processEvents();
  EXPECT_GE(counter.Paints, 1);

  // Ticks on an unchanged screen.
  counter.Clear();
  for (int i = 0; i < 3; ++i) view.RefreshTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(view.DrawnRows(), 24u);
  EXPECT_EQ(counter.Paints, 0);

  // One byte on row 2: only row 2 (character and cursor) is drawn and painted.
  terminal.WriteChar('Z');
  view.RefreshTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(view.DrawnRows(), 25u);
  EXPECT_GE(counter.Paints, 1);
  EXPECT_EQ(counter.Painted, QRegion(RowRect(2)));
  QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(InkIn(image, 2, 1), 10);
  EXPECT_GT(InkIn(image, 2, 2), 4);  // the cursor moved on to column 2

  // The blink hides the cursor at the next tick, in its row alone.
  counter.Clear();
  view.BlinkTimerTimer();
  view.RefreshTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Painted, QRegion(RowRect(2)));
  image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(InkIn(image, 2, 2), 0);
  EXPECT_GT(InkIn(image, 1, 1), 10);  // rows not redrawn keep their picture

  // A line feed at the bottom scrolls: rows 1 and 2 change, the blank rows
  // below look as they did.
  terminal.Write("\x1b[24;1H\n");
  counter.Clear();
  view.RefreshTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Painted, QRegion(RowRect(1)) + RowRect(2));

  // Selecting shows inverted cells at the next tick; dropping the selection
  // draws them plain again.
  counter.Clear();
  const QPoint cell = TerminalCellOrigin(3, 2) + QPoint(5, 11);
  QTest::mousePress(&view, Qt::LeftButton, {}, cell);
  QTest::mouseMove(&view, cell + QPoint(33, 0));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, cell + QPoint(33, 0));
  view.RefreshTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Painted, QRegion(RowRect(3)));
  const QPoint ground = TerminalCellOrigin(3, 3) + QPoint(1, 1);
  EXPECT_EQ(view.grab().toImage().pixel(ground), 0xFF000000u);
  QTest::mouseClick(&view, Qt::LeftButton, {}, cell);
  view.RefreshTimerTimer();
  EXPECT_EQ(view.grab().toImage().pixel(ground), kWhite);
}

TEST(TerminalView, FontIsFixedPitchAndFitsTheCells) {
  const QFont font = TerminalFont();
  EXPECT_EQ(font.pointSize(), 12);
  const QFontInfo info(font);
  EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
  EXPECT_TRUE(info.family() == "Courier New" || info.family() == "Liberation Mono")
      << info.family().toStdString();
  const QImage surface = NewTerminalSurface();
  const QFontMetrics metrics(font, &surface);
  EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'));
  EXPECT_LE(metrics.horizontalAdvance('W'), 11);
  EXPECT_LE(metrics.height(), 22);
}

TEST(TerminalView, CellPixels) {
  TSystemTerminal terminal;
  TTerminalView view(terminal, nullptr);
  // Red cell at 1,1 with a black X; a blue blank at 3,5; the cursor at 1,2.
  // A green background written at 24,80: the write scrolls the X away from
  // the bottom row, but the background stays where it was written.
  terminal.Write("\x1b[24;80H\x1b[42mG\x1b[0m\x1b[3;5H\x1b[44m \x1b[H\x1b[41mX");
  ASSERT_EQ(terminal.CursorRow(), 1);
  ASSERT_EQ(terminal.CursorColumn(), 2);

  QImage image = Shot(view);
  ASSERT_EQ(image.size(), QSize(891, 550));

  const QPoint a = TerminalCellOrigin(1, 1);  // (5, 4)
  EXPECT_EQ(a, QPoint(5, 4));
  EXPECT_EQ(image.pixel(a.x() - 1, a.y() + 10), kWhite);  // left outline
  EXPECT_EQ(image.pixel(a.x() + 3, a.y()), kWhite);       // top outline
  EXPECT_EQ(image.pixel(a.x() + 3, a.y() + 21), kWhite);  // bottom outline
  EXPECT_EQ(image.pixel(a.x(), a.y() + 1), kRed);         // interior corners
  EXPECT_EQ(image.pixel(a.x() + 9, a.y() + 20), kRed);
  EXPECT_EQ(image.pixel(a.x() + 10, a.y() + 10), kWhite);  // the next cell's outline covers the edge
  EXPECT_GT(InkIn(image, 1, 1), 10);                       // the X

  const QPoint b = TerminalCellOrigin(3, 5);
  EXPECT_EQ(image.pixel(b.x() - 1, b.y() + 10), kWhite);
  EXPECT_EQ(image.pixel(b.x(), b.y() + 10), kBlue);
  EXPECT_EQ(image.pixel(b.x() + 9, b.y() + 10), kBlue);
  EXPECT_EQ(image.pixel(b.x() + 10, b.y() + 10), kWhite);
  EXPECT_EQ(image.pixel(b.x() + 5, b.y() - 1), kWhite);  // row 2's bottom outline above

  const QPoint c = TerminalCellOrigin(24, 80);  // the last cell: nothing covers its right edge
  EXPECT_EQ(c, QPoint(874, 510));
  EXPECT_EQ(image.pixel(c.x() - 1, c.y() + 10), kWhite);
  EXPECT_EQ(image.pixel(c.x(), c.y() + 10), kGreen);
  EXPECT_EQ(image.pixel(c.x() + 10, c.y() + 10), kGreen);
  EXPECT_EQ(image.pixel(c.x() + 11, c.y() + 10), kWhite);
  EXPECT_EQ(image.pixel(c.x() + 5, c.y() + 21), kWhite);
  EXPECT_EQ(InkIn(image, 24, 80), 0);
  EXPECT_GT(InkIn(image, 23, 80), 10);  // the G, moved up by the scroll

  // The cursor glyph "_" at 1,2 while the phase is on, nothing while off.
  const int cursorInk = InkIn(image, 1, 2);
  EXPECT_GT(cursorInk, 4);
  EXPECT_EQ(InkIn(image, 1, 2, 1, 10), 0);  // an underscore is low in the cell
  EXPECT_EQ(InkIn(image, 1, 3), 0);
  view.BlinkTimerTimer();
  image = Shot(view);
  EXPECT_EQ(InkIn(image, 1, 2), 0);
  EXPECT_GT(InkIn(image, 1, 1), 10);

  // A blank, untouched screen area is plain white.
  for (int y = TerminalCellOrigin(10, 10).y(); y < TerminalCellOrigin(12, 10).y(); ++y)
    for (int x = TerminalCellOrigin(10, 10).x() - 1; x < TerminalCellOrigin(10, 20).x(); ++x)
      ASSERT_EQ(image.pixel(x, y), kWhite) << x << "," << y;
}

TEST(TerminalView, StylesAndColoursDrawDifferently) {
  TSystemTerminal terminal;
  TTerminalView view(terminal, nullptr);
  terminal.Write("M\x1b[1mM\x1b[0m\x1b[5mM\x1b[0m\x1b[4mM\x1b[0m\x1b[31mM\x1b[H");
  terminal.ToggleCursorPhase();  // keep the cursor out of the picture
  const QImage image = Shot(view);
  auto cell = [&](int column) {
    const QPoint o = TerminalCellOrigin(1, column);
    return image.copy(o.x(), o.y(), 10, 21);
  };
  for (int i = 1; i <= 5; ++i)
    for (int j = i + 1; j <= 5; ++j) EXPECT_NE(cell(i), cell(j)) << "columns " << i << " and " << j;
  // Red text has red ink and no black.
  const QImage red = cell(5);
  bool redInk = false;
  for (int y = 0; y < red.height(); ++y)
    for (int x = 0; x < red.width(); ++x) {
      const QRgb p = red.pixel(x, y);
      redInk |= qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
      ASSERT_FALSE(qRed(p) < 60 && qGreen(p) < 60) << x << "," << y;
    }
  EXPECT_TRUE(redInk);
}
