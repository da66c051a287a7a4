// The terminal view rendered offscreen: surfaces, timers, font and the
// pixels of a few cells.

#include "terminal/terminal_view.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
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

TEST(TerminalView, SurfacesTimersAndFocus) {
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

  const QList<QWidget*> surfaces = view->findChildren<QWidget*>();
  ASSERT_EQ(surfaces.size(), 2);
  for (const QWidget* s : surfaces) {
    EXPECT_EQ(s->geometry(), QRect(0, 0, 891, 550));
    EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
  }
  panel.show();
  auto shown = [&] { return int(surfaces[0]->isVisible()) + int(surfaces[1]->isVisible()); };
  EXPECT_EQ(view->VisibleSurface(), 0);
  EXPECT_TRUE(surfaces[0]->isVisible());
  EXPECT_EQ(shown(), 1);
  view->RefreshTimerTimer();
  EXPECT_EQ(view->VisibleSurface(), 1);
  EXPECT_TRUE(surfaces[1]->isVisible());
  EXPECT_EQ(shown(), 1);
  view->RefreshTimerTimer();
  EXPECT_EQ(view->VisibleSurface(), 0);
  EXPECT_EQ(shown(), 1);
  EXPECT_TRUE(view->RefreshTimer().isActive());

  EXPECT_TRUE(terminal.CursorPhase());
  view->BlinkTimerTimer();
  EXPECT_FALSE(terminal.CursorPhase());
  EXPECT_TRUE(view->BlinkTimer().isActive());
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
