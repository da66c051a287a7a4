#include "windows/debug_window.h"

#include <QCloseEvent>

#include "dialogs/form_state.h"
#include "dialogs/scale_to_screen_dpi.h"

TDebugWindow::TDebugWindow(TSystemSettings& settings, const char* name, const QString& title,
                           QSize designSize, QWidget* parent)
    : QWidget(parent, Qt::Window), Settings(settings) {
  setObjectName(name);
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  // The size a first opening gets; a stored one replaces it.
  resize(designSize);
}

void TDebugWindow::setVisible(bool visible) {
  if (visible && !formShown) {
    formShown = true;
    // The design size and fonts scaled to the screen; a stored frame then
    // replaces size and position (it was stored as the screen showed it).
    scaleToScreenDpi(this);
    restoreFormState(Settings, *this);
  }
  QWidget::setVisible(visible);
  if (visible) updateView();
}

void TDebugWindow::closeEvent(QCloseEvent* event) {
  saveFormState(Settings, *this);
  QWidget::closeEvent(event);
}
