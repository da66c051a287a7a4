// Scaling a window laid out at 96 pixels per inch to the screen's resolution.
#include "dialogs/scale_to_screen_dpi.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

namespace {

TEST(ScaleToScreenDpi, ArithmeticRoundsToTheNearestPixel) {
  const struct {
    int Value, Dpi, Scaled;
  } cases[] = {
      {100, 96, 100},  {100, 120, 125},  {100, 144, 150}, {7, 120, 9},  // 8.75
      {6, 120, 8},                                                      // 7.5: halves round up
      {5, 144, 8},                                                      // 7.5
      {3, 120, 4},                                                      // 3.75
      {-10, 120, -13},                                                  // -12.5: away from zero
      {0, 144, 0},     {890, 192, 1780},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaleToDpi(c.Value, c.Dpi), c.Scaled) << c.Value << " @ " << c.Dpi;
  // Left and width go by the horizontal resolution, top and height by the vertical one.
  EXPECT_EQ(ScaleRectToDpi(QRect(10, 20, 30, 40), 120, 144), QRect(13, 30, 38, 60));
  // A font 13 pixels (17 pixels of text height) grows with the text height.
  EXPECT_EQ(ScaledFontPixelSize(13, 17, 144), 20);  // 17 -> 26 (25.5), 13 * 26 / 17 = 19.9
  EXPECT_EQ(ScaledFontPixelSize(15, 18, 96), 15);
}

TEST(ScaleToScreenDpi, DesignResolutionChangesNothing) {
  QWidget window;
  auto* child = new QLabel("Hg", &window);
  window.setGeometry(100, 100, 200, 100);
  child->setGeometry(10, 20, 30, 40);
  const QFont font = window.font();
  scaleToScreenDpi(&window, 96, 96, 96);
  EXPECT_EQ(window.geometry(), QRect(100, 100, 200, 100));
  EXPECT_EQ(child->geometry(), QRect(10, 20, 30, 40));
  EXPECT_EQ(window.font(), font);
}

TEST(ScaleToScreenDpi, ScalesTheWindowAndEveryChildOnce) {
  QWidget window;
  QFont windowFont("Sans");
  windowFont.setPixelSize(15);
  window.setFont(windowFont);
  auto* panel = new QWidget(&window);
  auto* inherits = new QLabel("Hg", panel);
  auto* ownFont = new QLabel("Hg", panel);
  QFont mono("DejaVu Sans Mono");
  mono.setPixelSize(10);
  ownFont->setFont(mono);
  window.move(300, 200);
  window.setFixedSize(200, 100);
  panel->setGeometry(10, 10, 100, 60);
  inherits->setGeometry(5, 6, 30, 20);
  ownFont->setGeometry(40, 6, 30, 20);

  const int windowLine = QFontMetrics(window.font()).size(Qt::TextSingleLine, "Hg").height();
  const int monoLine = QFontMetrics(ownFont->font()).size(Qt::TextSingleLine, "Hg").height();
  scaleToScreenDpi(&window, 96, 120, 144);

  // The window keeps its restored position; its fixed size scales and stays fixed.
  EXPECT_EQ(window.pos(), QPoint(300, 200));
  EXPECT_EQ(window.size(), QSize(250, 150));
  EXPECT_EQ(window.minimumSize(), QSize(250, 150));
  EXPECT_EQ(window.maximumSize(), QSize(250, 150));
  EXPECT_EQ(panel->geometry(), QRect(13, 15, 125, 90));
  EXPECT_EQ(inherits->geometry(), QRect(6, 9, 38, 30));
  EXPECT_EQ(ownFont->geometry(), QRect(50, 9, 38, 30));

  // Fonts scale vertically by their text height, each one once: the label
  // that inherits the window's font is not scaled a second time.
  EXPECT_EQ(window.font().pixelSize(), ScaledFontPixelSize(15, windowLine, 144));
  EXPECT_EQ(inherits->font().pixelSize(), window.font().pixelSize());
  EXPECT_EQ(ownFont->font().pixelSize(), ScaledFontPixelSize(10, monoLine, 144));
  EXPECT_GT(window.font().pixelSize(), 15);
}

}  // namespace
