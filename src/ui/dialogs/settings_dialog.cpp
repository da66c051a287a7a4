#include "dialogs/settings_dialog.h"

#include <QMessageBox>
#include <QShowEvent>
#include <exception>

#include "dialogs/scale_to_screen_dpi.h"
#include "settings/system_settings.h"

TSettingsDialog::TSettingsDialog(TSystemSettings& settings, const QString& formName, const QString& caption,
                                 QWidget* parent)
    : QDialog(parent), Settings(settings) {
  setObjectName(formName);
  setWindowTitle(caption);
  setModal(true);
}

void TSettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window manager's own show (after minimising) is no new opening.
  if (Open_ || event->spontaneous()) return;
  restorePosition();
  scaleToScreenDpi(this);
  adjustSize();
  setFixedSize(size());
  FormShow();
  Open_ = true;
}

void TSettingsDialog::done(int result) {
  if (Open_) {
    Open_ = false;
    saveState();
    // Applying talks to files and the machine; nothing of it may escape into
    // the event loop.
    try {
      FormClose();
    } catch (const std::exception& error) {
      reportError(QString::fromStdString(error.what()));
    }
  }
  QDialog::done(result);
}

void TSettingsDialog::reportError(const QString& message) {
  if (ErrorHandler_)
    ErrorHandler_(message);
  else
    QMessageBox::warning(this, windowTitle(), message);
}

void TSettingsDialog::restorePosition() {
  // The dialog sizes itself, so of the stored state only the position counts.
  const TWindowPlacement placement =
      WindowPlacementFor(Settings.RestoreFormState(objectName().toStdString()));
  setWindowState(Qt::WindowNoState);
  move(placement.NormalBounds.Left, placement.NormalBounds.Top);
}

void TSettingsDialog::saveState() {
  TWindowState state;
  const QPoint position = pos();
  state.Bounds = {position.x(), position.y(), width(), height()};
  // A dialog of fixed size is never maximized: it returns to where it is.
  state.RestoredBounds = state.Bounds;
  if (windowState() & Qt::WindowMinimized) state.ShowState = TWindowShowState::Minimized;
  Settings.SaveFormState(objectName().toStdString(), state);
}
