/*
 * Draws the numbered pictures from the SVG resources compiled into this library. kestrelPixmap
 * checks the index against a fixed list, registers the resources once, and renders the vector
 * source onto a transparent square image of the requested size. kestrelIcon then collects four
 * sizes of one picture into a QIcon.
 */
#include "resources/icons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

// The resources live in this static library; registering them by hand keeps
// the linker from dropping them.
static void ensureIconResources() {
  // The lambda runs only on the first call, because a function-local static is initialised once.
  static const bool registered = [] {
    Q_INIT_RESOURCE(icons);
    return true;
  }();
  (void)registered;
}

namespace {

constexpr int IndicesWithPicture[] = {1,  2,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17,
                                      18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 40, 41};

QString resourcePath(int index) { return QStringLiteral(":/icons/%1.svg").arg(index); }

bool hasPicture(int index) {
  for (int known : IndicesWithPicture)
    if (known == index) return true;
  return false;
}

}  // namespace

std::vector<int> kestrelIconIndices() {
  return std::vector<int>(std::begin(IndicesWithPicture), std::end(IndicesWithPicture));
}

QPixmap kestrelPixmap(int index, int size) {
  if (!hasPicture(index) || size <= 0) return QPixmap();
  ensureIconResources();
  QSvgRenderer renderer(resourcePath(index));
  if (!renderer.isValid()) return QPixmap();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  return QPixmap::fromImage(image);
}

QIcon kestrelIcon(int index) {
  QIcon icon;
  for (int size : {16, KestrelIconSize, 32, 48}) {
    QPixmap pixmap = kestrelPixmap(index, size);
    // A single failed size makes the whole icon null rather than partly filled: for index 3, the
    // 16-pixel pixmap is already null, so an empty QIcon comes back.
    if (pixmap.isNull()) return QIcon();
    icon.addPixmap(pixmap);
  }
  return icon;
}
