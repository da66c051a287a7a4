/*
 * Tests where a right-aligned combo box draws an item's text and that its list uses the
 * right-aligned delegate. ComboItemTextPosition ends the text margin pixels before the rectangle's
 * right edge and centres it vertically, with plain integer division.
 */
#include "dialogs/combobox_draw_item.h"

#include <gtest/gtest.h>

namespace {

TEST(ComboItemTextPosition, RightAlignedByTheMarginAndCentredVertically) {
  struct Case {
    QRect rect;
    int textWidth, textHeight, margin;
    QPoint expected;
  };
  // x is left + width - margin - textWidth, y is top + (height - textHeight) / 2: the first case
  // gives 100 - 32 - 30 = 38 and (20 - 14) / 2 = 3.
  const Case cases[] = {
      // The right edge is left + width, the first column past the rectangle.
      {QRect(0, 0, 100, 20), 30, 14, 32, QPoint(38, 3)},    {QRect(0, 0, 100, 20), 30, 14, 48, QPoint(22, 3)},
      {QRect(10, 40, 120, 17), 25, 14, 48, QPoint(57, 41)},  // (17 - 14) / 2 = 1
      {QRect(5, 5, 40, 18), 30, 14, 32, QPoint(-17, 7)},     // wider than room: starts left, clipped
      {QRect(0, 0, 100, 10), 20, 15, 32, QPoint(48, -2)},    // taller: (10 - 15) / 2 truncates to -2
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComboItemTextPosition(c.rect, c.textWidth, c.textHeight, c.margin), c.expected)
        << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height();
}

TEST(RightAlignedComboBox, ListItemsArePaintedByTheRightAlignedPainter) {
  TRightAlignedComboBox list(48);
  list.addItems({"64KB", "1024KB"});
  EXPECT_NE(qobject_cast<TRightAlignedItemDelegate*>(list.itemDelegate()), nullptr);
  EXPECT_FALSE(list.isEditable());
  QComboBox plain;
  plain.addItems({"64KB", "1024KB"});
  // The margin passed to the constructor is added to the plain box's width hint, leaving room for
  // the right-aligned text.
  EXPECT_EQ(list.sizeHint().width(), plain.sizeHint().width() + 48);
}

}  // namespace
