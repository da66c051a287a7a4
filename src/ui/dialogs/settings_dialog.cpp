#include "dialogs/settings_dialog.h"

#include <QMessageBox>
#include <QShowEvent>
#include <exception>

#include "dialogs/form_state.h"
#include "dialogs/scale_to_screen_dpi.h"
#include "settings/system_settings.h"

TSettingsDialog::TSettingsDialog(TSystemSettings& settings, const QString& formName, const QString& caption,
                                 QWidget* parent)
    : QDialog(parent), Settings(settings) {
  setObjectName(formName);
  setWindowTitle(caption);
  setModal(true);
}

void TSettingsDialog::setVisible(bool visible) {
  // The dialog sizes itself, so of the stored state only the position counts.
  if (visible && !Open_ && !isVisible()) restoreFormState(Settings, *this, TFormRestore::PositionOnly);
  QDialog::setVisible(visible);
}

void TSettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window manager's own show (after minimising) is no new opening.
  if (Open_ || event->spontaneous()) return;
  scaleToScreenDpi(this);
  adjustSize();
  setFixedSize(size());
  FormShow();
  Open_ = true;
}

void TSettingsDialog::done(int result) {
  if (Open_) {
    Open_ = false;
    saveFormState(Settings, *this);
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
