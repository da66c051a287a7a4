#pragma once
// The terminal settings dialog ("System-Terminal Settings"): CR/LF, local
// echo and logging. It writes the options that changed when it closes and
// reports them in changedSettings, which the main window reads after the
// modal run to hand exactly those to the terminal.

#include <cstdint>

#include "dialogs/settings_dialog.h"

class QCheckBox;

class TTerminalSettings : public TSettingsDialog {
  Q_OBJECT

 public:
  // Bits of changedSettings.
  static constexpr int32_t ChangedUseCRLF = 1;
  static constexpr int32_t ChangedLocalEcho = 2;
  static constexpr int32_t ChangedLoggin = 4;

  explicit TTerminalSettings(TSystemSettings& settings, QWidget* parent = nullptr);

  // The options written at closing; 0 when nothing changed.
  int32_t changedSettings() const { return changedSettings_; }

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  QCheckBox* checkboxEnableCrLf;
  QCheckBox* checkboxEnableLocalEcho;
  QCheckBox* checkboxEnableLogging;

  bool savedUseCRLF = false;
  bool savedLocalEcho = false;
  bool savedLoggin = false;
  int32_t changedSettings_ = 0;
};
