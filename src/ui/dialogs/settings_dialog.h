#pragma once
// What the settings dialogs share: no OK or Cancel button; whatever is set
// when the dialog closes is applied, once, by the dialog itself. Each opening
// restores the dialog's position from the configuration, sizes the dialog to
// its content and fixes that size; closing saves the position.

#include <QDialog>
#include <QString>
#include <functional>

class TSystemSettings;

class TSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows a message to the user; a message box unless replaced.
  using ErrorHandler = std::function<void(const QString& message)>;
  void setErrorHandler(ErrorHandler handler) { ErrorHandler_ = std::move(handler); }

  // Closing by any road (close button, Escape, close()) ends here.
  void done(int result) override;
  // Restores the position before the native window exists (see form_state.h).
  void setVisible(bool visible) override;

 protected:
  // formName is the component name: the window state lives under "Forms/" + it.
  TSettingsDialog(TSystemSettings& settings, const QString& formName, const QString& caption,
                  QWidget* parent);

  // Reads the settings into the controls.
  virtual void FormShow() = 0;
  // Writes and applies what differs from what FormShow read.
  virtual void FormClose() = 0;

  void reportError(const QString& message);
  void showEvent(QShowEvent* event) override;

  TSystemSettings& Settings;

 private:
  ErrorHandler ErrorHandler_;
  // Between FormShow and FormClose of one opening.
  bool Open_ = false;
};
