/*
 * Scales a window laid out at the design resolution up or down to the screen's resolution.
 * scaleToScreenDpi walks the widget tree depth first through ScaleControl. ScaleControl scales a
 * font set on the widget, then its size limits, then its geometry, and then recurses into its
 * direct children that are not windows. Every number goes through ScaleToDpi: horizontal ones with
 * the X resolution, vertical ones with the Y resolution.
 */
#include "dialogs/scale_to_screen_dpi.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>
#include <cmath>

int ScaleToDpi(int value, int screenDpi, int designDpi) {
  // A design resolution of zero or less leaves the value unscaled instead of dividing by it; for
  // example, 10 at 120 dpi gives 10*120/96 = 12.5, which rounds to 13.
  if (designDpi <= 0) return value;
  return int(std::lround(double(value) * screenDpi / designDpi));
}

QRect ScaleRectToDpi(const QRect& bounds, int screenDpiX, int screenDpiY, int designDpi) {
  return QRect(ScaleToDpi(bounds.x(), screenDpiX, designDpi), ScaleToDpi(bounds.y(), screenDpiY, designDpi),
               ScaleToDpi(bounds.width(), screenDpiX, designDpi),
               ScaleToDpi(bounds.height(), screenDpiY, designDpi));
}

int ScaledFontPixelSize(int pixelSize, int lineHeight, int screenDpiY, int designDpi) {
  // Without a usable line height only the pixel size is scaled; either way the result is at least
  // 1.
  if (lineHeight <= 0) return std::max(1, ScaleToDpi(pixelSize, screenDpiY, designDpi));
  const int height = ScaleToDpi(lineHeight, screenDpiY, designDpi);
  // For example, pixel size 13 with a 16-pixel line at 144 dpi: the height becomes 24, and
  // 13*24/16 = 19.5 rounds to 20.
  return std::max(1, int(std::lround(double(pixelSize) * height / lineHeight)));
}

namespace {

QSize ScaleSize(const QSize& size, int dpiX, int dpiY, int designDpi) {
  return QSize(ScaleToDpi(size.width(), dpiX, designDpi), ScaleToDpi(size.height(), dpiY, designDpi));
}

void ScaleControl(QWidget* control, int designDpi, int dpiX, int dpiY) {
  // Only windows and widgets with a font of their own are scaled; the others inherit the already
  // scaled font from their parent, so scaling them too would scale twice.
  if (control->isWindow() || control->testAttribute(Qt::WA_SetFont)) {
    QFont font = control->font();
    const int lineHeight = QFontMetrics(font).size(Qt::TextSingleLine, "Hg").height();
    font.setPixelSize(ScaledFontPixelSize(QFontInfo(font).pixelSize(), lineHeight, dpiY, designDpi));
    control->setFont(font);
  }

  // Limits first, so the new size is not clamped by the old ones.
  const QSize minimum = control->minimumSize();
  const QSize maximum = control->maximumSize();
  QSize newMaximum = maximum;
  // QWIDGETSIZE_MAX means no limit, so that side is left as it is.
  if (maximum.width() < QWIDGETSIZE_MAX) newMaximum.setWidth(ScaleToDpi(maximum.width(), dpiX, designDpi));
  if (maximum.height() < QWIDGETSIZE_MAX) newMaximum.setHeight(ScaleToDpi(maximum.height(), dpiY, designDpi));
  // Dropping the minimum to zero first keeps the old minimum from conflicting with a new maximum
  // that may be smaller; the scaled minimum is set after.
  control->setMinimumSize(0, 0);
  control->setMaximumSize(newMaximum);
  control->setMinimumSize(ScaleSize(minimum, dpiX, dpiY, designDpi));

  if (control->isWindow()) {
    control->resize(ScaleSize(control->size(), dpiX, dpiY, designDpi));
  } else {
    control->setGeometry(ScaleRectToDpi(control->geometry(), dpiX, dpiY, designDpi));
  }

  // Widgets that are windows of their own are skipped here.
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) ScaleControl(child, designDpi, dpiX, dpiY);
}

}  // namespace

void scaleToScreenDpi(QWidget* control, int designDpi, int screenDpiX, int screenDpiY) {
  // Nothing is done for a null widget or when both resolutions equal the design one, such as 96
  // and 96 at design 96.
  if (!control || (screenDpiX == designDpi && screenDpiY == designDpi)) return;
  ScaleControl(control, designDpi, screenDpiX, screenDpiY);
}

void scaleToScreenDpi(QWidget* control, int designDpi) {
  if (!control) return;
  // Logical resolution: with Qt's own high-DPI scaling it stays at 96 and
  // nothing needs to be done here.
  scaleToScreenDpi(control, designDpi, control->logicalDpiX(), control->logicalDpiY());
}
