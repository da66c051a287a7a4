/*
 * Supplies the drawing widgets and the window base used by the register windows. TRoundedPanel
 * paints a rounded outline around a fill colour, TLampShape paints a centred circle, and two
 * factory functions build auto-filled coloured frames and centred plain-text labels.
 * TRegisterWindow restores its stored position before it first appears. On its first show it sizes
 * itself to its layouts, locks that size, freezes the layouts, scales to the screen DPI and asks
 * the derived window to fill its view. It saves its state when closed.
 */
#include "windows/inspection_widgets.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QShowEvent>

#include "dialogs/form_state.h"
#include "dialogs/scale_to_screen_dpi.h"
#include "settings/system_settings.h"

void TRoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(ToQColor(InspectionColour::Outline));
  // An invalid fill falls back to the palette's window colour. The rectangle is one pixel short in
  // each direction so the outline's right and bottom edges stay inside the widget.
  painter.setBrush(fill.isValid() ? fill : palette().color(QPalette::Window));
  // drawRoundedRect takes radii.
  painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 2, 2);
}

TLampShape::TLampShape(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TLampShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);
  painter.setBrush(fill);
  // Example: a 20x10 widget gives min(10, 14) - 1 = 9, drawn from (5.5, 0.5). The fractional
  // offsets keep the antialiased circle centred.
  const int side = std::min(std::min(width(), height()), 14) - 1;
  painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

QWidget* NewColouredPanel(QWidget* parent, const QString& name, const TRgb& colour, bool framed) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  if (framed) panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, ToQColor(colour));
  panel->setPalette(palette);
  return panel;
}

void FreezeLayouts(QWidget* window) {
  // Top down: a panel's layout places its cells once the panel has its size.
  std::vector<QWidget*> widgets{window};
  for (QWidget* child : window->findChildren<QWidget*>()) widgets.push_back(child);
  for (QWidget* widget : widgets) {
    if (QLayout* layout = widget->layout()) {
      layout->invalidate();
      layout->activate();
    }
  }
  // findChildren is recursive, so every nested layout is disabled too. Disabled layouts no longer
  // move children on resize, so geometry set afterwards stays.
  for (QLayout* layout : window->findChildren<QLayout*>()) layout->setEnabled(false);
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

TRegisterWindow::TRegisterWindow(TSystemSettings& settings, const char* name, const char* title,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), Settings(settings) {
  setObjectName(name);
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  QFont font("Sans");
  font.setPixelSize(15);
  setFont(font);
}

void TRegisterWindow::setVisible(bool visible) {
  // formShown turns true only in the first showEvent, so each setVisible(true) before that
  // restores the position again.
  if (visible && !formShown) restoreFormState(Settings, *this, TFormRestore::PositionOnly);
  QWidget::setVisible(visible);
}

void TRegisterWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // FormShow runs once per window; showing the window again after a hide skips the sizing.
  if (!formShown) {
    formShown = true;
    FormShow();
  }
}

void TRegisterWindow::FormShow() {
  adjustSize();
  // The size comes from the layouts' hints and is then locked, so the user cannot resize the
  // window.
  setFixedSize(size());
  // Qt's layouts would undo any scaled geometry, so they are frozen before
  // scaling rather than after.
  FreezeLayouts(this);
  scaleToScreenDpi(this);
  // updateView runs last, after the geometry is final.
  updateView();
}

void TRegisterWindow::closeEvent(QCloseEvent* event) {
  // The state is saved before the base handler; with WA_DeleteOnClose an accepted close then
  // deletes the window.
  saveFormState(Settings, *this);
  QWidget::closeEvent(event);
}
