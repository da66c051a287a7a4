#pragma once
// Drawing controls of the two register windows, and the window frame they
// share.

#include <QColor>
#include <QWidget>

#include "windows/inspection_format.h"

class QLabel;
class QLayout;
class TSystemSettings;

inline QColor ToQColor(const TRgb& c) { return QColor(c.Red, c.Green, c.Blue); }

// QFrame has no rounded box style, so the cell paints its own outline.
class TRoundedPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TRoundedPanel(QWidget* parent = nullptr) : QWidget(parent) {}
  void setFillColour(const QColor& colour) {
    fill = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill;  // invalid until set: the palette's window colour
};

// Repaints only when its colour changes.
class TLampShape : public QWidget {
  Q_OBJECT

 public:
  explicit TLampShape(QWidget* parent = nullptr);
  void setFillColour(const QColor& colour) {
    if (colour == fill) return;
    fill = colour;
    update();
  }
  QColor fillColour() const { return fill; }
  QSize sizeHint() const override { return QSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill = Qt::white;
};

// Auto-filled, so Qt paints the colour behind the children without a
// paint handler of ours.
QWidget* NewColouredPanel(QWidget* parent, const QString& name, const TRgb& colour, bool framed);

void FreezeLayouts(QWidget* window);

// Qt::PlainText: no caption is ever taken for markup.
QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text);

class TRegisterWindow : public QWidget {
  Q_OBJECT

 public:
  virtual void updateView() = 0;
  // The stored position goes in before the native window exists: set later,
  // the window manager would take it for the client area and shift the frame.
  void setVisible(bool visible) override;

 protected:
  TRegisterWindow(TSystemSettings& settings, const char* name, const char* title, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();

  TSystemSettings& Settings;
  bool formShown = false;
};
