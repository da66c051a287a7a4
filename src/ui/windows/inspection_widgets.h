#pragma once
// Small drawing controls shared by the register windows: a panel painted as a
// rounded rectangle, and the round lamp of a flag.

#include <QColor>
#include <QWidget>

#include "windows/inspection_format.h"

class QLabel;
class QLayout;
class TSystemSettings;

inline QColor ToQColor(const TRgb& c) { return QColor(c.Red, c.Green, c.Blue); }

// A register cell, lamp or value box: a rectangle with rounded corners over
// the whole panel, outlined grey. A cell is filled with the colour it
// inherits from its block; a value box with its own colour (cream).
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

// A circle that shows a state only by its fill colour.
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

// A framed panel filled with its own background colour, which the cells on
// it inherit.
QWidget* NewColouredPanel(QWidget* parent, const QString& name, const TRgb& colour, bool framed);

// Turns off every layout of the window: from now on text changes never move
// or resize a control. The current geometry is applied first.
void FreezeLayouts(QWidget* window);

// A centred plain-text label with a component name.
QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text);

// The frame shared by the two register windows: a top-level window over its
// parent, deleted when closed, with a fixed size taken from its content and
// its position kept in the settings.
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
