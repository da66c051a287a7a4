/*
 * Draws combo box item texts right-aligned a margin from the right edge, in the open list through
 * an item delegate and in the closed box through its own paintEvent. Both paths clear the text
 * from the style option so the style draws only background, frame, selection and arrow, then draw
 * the text through comboboxDrawItem in the palette colour for the item's state. The size hints add
 * the margin to the usual width so the longest item still fits.
 */
#include "dialogs/combobox_draw_item.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

// Example: a rectangle at x 10, 100 wide, a 40-wide text and margin 4 give x 110 - 40 - 4 = 66; a
// height of 20 and a text 14 high give y plus 3.
QPoint ComboItemTextPosition(const QRect& itemRect, int textWidth, int textHeight, int margin) {
  const int right = itemRect.x() + itemRect.width();
  return {right - textWidth - margin, itemRect.y() + (itemRect.height() - textHeight) / 2};
}

void comboboxDrawItem(QPainter& painter, const QRect& itemRect, const QString& text, int margin,
                      const QColor& colour) {
  const QFontMetrics metrics = painter.fontMetrics();
  const QPoint origin =
      ComboItemTextPosition(itemRect, metrics.horizontalAdvance(text), metrics.height(), margin);
  // Save and restore keep the clip and pen from leaking into the caller's painting.
  painter.save();
  painter.setClipRect(itemRect, Qt::IntersectClip);
  painter.setPen(colour);
  // drawText takes a baseline point, so the ascent is added to the top of the text box.
  painter.drawText(QPoint(origin.x(), origin.y() + metrics.ascent()), text);
  painter.restore();
}

TRightAlignedItemDelegate::TRightAlignedItemDelegate(int margin, QObject* parent)
    : QStyledItemDelegate(parent), Margin_(margin) {}

void TRightAlignedItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  // With the text cleared the style draws the item's background and selection without its own
  // left-aligned text.
  opt.text.clear();
  const QWidget* widget = opt.widget;
  // Without a widget the application's style draws the item.
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  const bool selected = opt.state & QStyle::State_Selected;
  const QPalette::ColorGroup group =
      opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  painter->save();
  // comboboxDrawItem measures with the painter's font, so the item's font is set first.
  painter->setFont(opt.font);
  comboboxDrawItem(*painter, opt.rect, text, Margin_,
                   opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  painter->restore();
}

QSize TRightAlignedItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.rwidth() += Margin_;
  return size;
}

TRightAlignedComboBox::TRightAlignedComboBox(int margin, QWidget* parent)
    : QComboBox(parent), Margin_(margin) {
  setEditable(false);
  setItemDelegate(new TRightAlignedItemDelegate(margin, this));
}

QSize TRightAlignedComboBox::sizeHint() const {
  QSize size = QComboBox::sizeHint();
  size.rwidth() += Margin_;
  return size;
}

QSize TRightAlignedComboBox::minimumSizeHint() const {
  QSize size = QComboBox::minimumSizeHint();
  size.rwidth() += Margin_;
  return size;
}

void TRightAlignedComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  const QString text = opt.currentText;
  opt.currentText.clear();
  // The icon is cleared too, so the closed box draws no icon at all.
  opt.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  // The text goes into the edit field's rectangle, which keeps it clear of the drop-down arrow.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  // A disabled box uses the disabled colour group for its text.
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
  comboboxDrawItem(painter, field, text, Margin_, palette().color(group, foregroundRole()));
}
