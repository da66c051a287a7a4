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

// A register cell's rounded outline. With no fill set, the parent's
// background shows through.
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
  QColor fill;  // invalid: the inherited background
};

// The circle of a flag or IFF lamp; the windows recolour it on each refresh.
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

// A panel with a background colour of its own, for the cells placed on it.
QWidget* NewColouredPanel(QWidget* parent, const QString& name, const TRgb& colour, bool framed);

// Turns off every layout of the window: from now on text changes never move
// or resize a control. The current geometry is applied first.
void FreezeLayouts(QWidget* window);

// A centred plain-text label with a component name.
QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text);

// Window behaviour both register windows share: deleted on close, fixed at
// their layout's size, position kept in the settings.
class TRegisterWindow : public QWidget {
  Q_OBJECT

 public:
  // Reloads every value from a fresh snapshot.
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
