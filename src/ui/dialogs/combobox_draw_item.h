#pragma once
// Drop-down lists whose item texts stand right-aligned, a fixed margin away
// from the right edge, both in the open list and in the closed box.

#include <QComboBox>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

class QPainter;

// Where an item's text goes: its left edge `margin` pixels plus the text's
// width away from the rectangle's right edge (the first column past it), and
// vertically centred with integer division. The text box may start left of
// the rectangle; the painter clips.
QPoint ComboItemTextPosition(const QRect& itemRect, int textWidth, int textHeight, int margin);

// Draws one item text at ComboItemTextPosition in the painter's font and the
// given colour, clipped to the rectangle. Leaves the background alone.
void comboboxDrawItem(QPainter& painter, const QRect& itemRect, const QString& text, int margin,
                      const QColor& colour);

// Paints the items of an open list: the view's usual background and
// selection, then the text through comboboxDrawItem.
class TRightAlignedItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TRightAlignedItemDelegate(int margin, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int Margin_;
};

// A drop-down list without free text whose items, open or closed, are drawn
// right-aligned. It asks for enough width that the longest item stays
// visible beside the margin.
class TRightAlignedComboBox : public QComboBox {
  Q_OBJECT

 public:
  TRightAlignedComboBox(int margin, QWidget* parent = nullptr);
  int margin() const { return Margin_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int Margin_;
};
