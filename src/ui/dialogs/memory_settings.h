#pragma once
// The memory settings dialog ("System Speicher-Einstellungen"): boot ROM and
// RAM size, reload on enable, full address decoding and the boot ROM image
// file, applied to the configuration and the system memory when it closes.

#include <QString>
#include <functional>
#include <string>

#include "dialogs/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TFileNameEdit;
class TSystemMemory;

// Blanks and control characters off both ends, as size texts are compared.
std::string TrimSettingText(const std::string& text);

// The message for a ROM image that could not be loaded.
QString RomLoadErrorText(const std::string& path, const std::string& reason);

// The memory editor's refreshes, wired by whoever knows whether it is open;
// an empty function means there is nothing to refresh.
struct TMemoryEditorLink {
  std::function<void()> updateMemoryInfo;
  std::function<void()> updateView;
};

class TMemorySettings : public TSettingsDialog {
  Q_OBJECT

 public:
  static constexpr int RomSizeMargin = 32;
  static constexpr int RamSizeMargin = 48;

  TMemorySettings(TSystemSettings& settings, TSystemMemory& memory, TMemoryEditorLink memoryEditor = {},
                  QWidget* parent = nullptr);

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  void buttonReloadImageClick();
  // Runs one load; a file that cannot be read is reported and the rest of
  // the closing goes on.
  void loadRomImage(const std::function<void()>& load);

  TSystemMemory& Memory;
  TMemoryEditorLink MemoryEditor;

  QComboBox* comboboxRomSize;
  QComboBox* comboboxRamSize;
  QCheckBox* checkboxReloadOnEnable;
  QCheckBox* checkboxFullAdressDecode;
  TFileNameEdit* editBootRomImageFile;
  QPushButton* buttonReloadImage;

  std::string savedRomSize;
  std::string savedRamSize;
  std::string savedRomImageFile;
  bool savedReloadOnEnable = false;
  bool savedFullAdressDecode = true;
  bool reloadRequested = false;
  QString lastLoadError;
};
