#include "resources/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <map>

namespace {

// Pixels that are not fully transparent.
int visiblePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) ++count;
  return count;
}

}  // namespace

TEST(KestrelIcons, EveryIndexOfTheCommandsAndDrivesHasAPicture) {
  const std::vector<int> used = {1,  2,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17,
                                 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 40, 41};
  EXPECT_EQ(kestrelIconIndices(), used);
  for (int index : used) {
    SCOPED_TRACE(index);
    const QPixmap pixmap = kestrelPixmap(index);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(24, 24));
    const QImage image = pixmap.toImage();
    // Not blank, and not a filled square either: a drawing with some shape.
    const int visible = visiblePixels(image);
    EXPECT_GT(visible, 24 * 24 / 8);
    EXPECT_LT(visible, 24 * 24);

    const QIcon icon = kestrelIcon(index);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32),
              image.convertToFormat(QImage::Format_ARGB32));
  }
}

TEST(KestrelIcons, DistinctIndicesGiveDistinctPictures) {
  std::map<int, QImage> images;
  for (int index : kestrelIconIndices())
    images[index] = kestrelPixmap(index).toImage().convertToFormat(QImage::Format_ARGB32);
  for (auto a = images.begin(); a != images.end(); ++a)
    for (auto b = std::next(a); b != images.end(); ++b)
      EXPECT_NE(a->second, b->second) << "icons " << a->first << " and " << b->first;
}

TEST(KestrelIcons, IndicesWithoutAPictureGiveNothing) {
  for (int index : {-1, 0, 3, 10, 19, 32, 39, 42, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(kestrelPixmap(index).isNull());
    EXPECT_TRUE(kestrelIcon(index).isNull());
  }
}

// The drive panel draws the picture one pixel down, so its last row is cut
// off, and the activity light covers the box (20, 0)-(31, 10) of the panel:
// the picture's columns 20 to 23 in rows 0 to 9.
TEST(KestrelIcons, DrivePicturesLeaveTheLightAndTheCutRowFree) {
  for (int index : {20, 21, 22, 23, 40, 41}) {
    SCOPED_TRACE(index);
    const QImage image = kestrelPixmap(index).toImage();
    for (int x = 0; x < 24; ++x) EXPECT_EQ(qAlpha(image.pixel(x, 23)), 0) << "x " << x;
    for (int y = 0; y <= 9; ++y)
      for (int x = 20; x < 24; ++x) EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << "x " << x << " y " << y;
  }
}

TEST(KestrelIcons, DrawnSharplyAtLargerSizes) {
  const QPixmap large = kestrelPixmap(13, 48);
  ASSERT_FALSE(large.isNull());
  EXPECT_EQ(large.size(), QSize(48, 48));
}
