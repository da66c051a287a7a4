/*
 * Builds the memory settings dialog and, when it closes, writes each changed value to the "Memory"
 * section and hands it to the system memory. FormShow reads every value into its control and keeps
 * a saved copy of it. FormClose compares each control with that copy, so only changes are written
 * and applied: ROM size, image file, RAM size, reload on enable, address decoding, and finally a
 * requested reload. The Reload button only sets a flag, so the reload runs at closing, after a new
 * file name has been applied. Both kinds of load go through loadRomImage, which turns a read
 * failure into a message and lets the closing go on.
 */
#include "dialogs/memory_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "bus/system_memory.h"
#include "dialogs/combobox_draw_item.h"
#include "dialogs/file_name_edit.h"
#include "settings/system_settings.h"

namespace {

constexpr const char* Section = "Memory";

// Two overloads, chosen by argument type, convert between std::string and QString in either
// direction.
QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QString& text) { return text.toStdString(); }

// Selects the item equal to `text`, or `fallback` when none is.
void SelectItem(QComboBox* list, const std::string& text, int fallback) {
  // The match is exact and case-sensitive, so a stored "16KB" selects index 2, while "16kb"
  // matches nothing and gets the fallback.
  const int index = list->findText(Text(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  list->setCurrentIndex(index >= 0 ? index : fallback);
}

}  // namespace

std::string TrimSettingText(const std::string& text) {
  // Every byte at or below 0x20 counts as blank, spaces and control characters alike; the unsigned
  // cast keeps bytes above 0x7F, as in UTF-8, from turning negative and being trimmed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  // For example, " 8KB\n" gives begin 1 and end 4, hence "8KB"; an all-blank text makes begin meet
  // end and gives an empty string.
  return text.substr(begin, end - begin);
}

QString RomLoadErrorText(const std::string& path, const std::string& reason) {
  return QStringLiteral("Die Boot-ROM Image Datei \"%1\" konnte nicht gelesen werden: %2")
      .arg(Text(path), Text(reason));
}

TMemorySettings::TMemorySettings(TSystemSettings& settings, TSystemMemory& memory,
                                 TMemoryEditorLink memoryEditor, QWidget* parent)
    : TSettingsDialog(settings, QStringLiteral("MemorySettings"),
                      QStringLiteral("System Speicher-Einstellungen"), parent),
      Memory(memory),
      MemoryEditor(std::move(memoryEditor)) {
  auto* panelMemorySettings = new QFrame(this);
  panelMemorySettings->setObjectName("panelMemorySettings");
  auto* sizes = new QHBoxLayout(panelMemorySettings);

  auto* groupBootRomSize = new QGroupBox(QStringLiteral(" Boot-ROM Größe "), panelMemorySettings);
  groupBootRomSize->setObjectName("groupBootRomSize");
  // These item texts are what FormClose writes to the configuration and passes to SetRomSize; at
  // the next opening the stored text is found among them again by exact match.
  comboboxRomSize = new TRightAlignedComboBox(RomSizeMargin, groupBootRomSize);
  comboboxRomSize->setObjectName("comboboxRomSize");
  comboboxRomSize->addItems({"4KB", "8KB", "16KB", "32KB"});
  (new QVBoxLayout(groupBootRomSize))->addWidget(comboboxRomSize);
  sizes->addWidget(groupBootRomSize);

  auto* groupSystemRamSize = new QGroupBox(QStringLiteral(" Arbeitsspeicher Größe "), panelMemorySettings);
  groupSystemRamSize->setObjectName("groupSystemRamSize");
  comboboxRamSize = new TRightAlignedComboBox(RamSizeMargin, groupSystemRamSize);
  comboboxRamSize->setObjectName("comboboxRamSize");
  comboboxRamSize->addItems({"64KB", "128KB", "256KB", "512KB", "1024KB"});
  (new QVBoxLayout(groupSystemRamSize))->addWidget(comboboxRamSize);
  sizes->addWidget(groupSystemRamSize);

  auto* groupboxAdditionalSettings = new QGroupBox(panelMemorySettings);
  groupboxAdditionalSettings->setObjectName("groupboxAdditionalSettings");
  checkboxReloadOnEnable = new QCheckBox(QStringLiteral("Image erneut Laden wenn Boot-ROM aktiviert wird"),
                                         groupboxAdditionalSettings);
  checkboxReloadOnEnable->setObjectName("checkboxReloadOnEnable");
  checkboxFullAdressDecode =
      new QCheckBox(QStringLiteral("vollständige Speicher Adress Dekodierung"), groupboxAdditionalSettings);
  checkboxFullAdressDecode->setObjectName("checkboxFullAdressDecode");
  auto* options = new QVBoxLayout(groupboxAdditionalSettings);
  options->addWidget(checkboxReloadOnEnable);
  options->addWidget(checkboxFullAdressDecode);
  sizes->addWidget(groupboxAdditionalSettings);

  auto* panelBootRomFile = new QFrame(this);
  panelBootRomFile->setObjectName("panelBootRomFile");
  auto* groupBootRomFile = new QGroupBox(QStringLiteral(" Boot-ROM Image Datei "), panelBootRomFile);
  groupBootRomFile->setObjectName("groupBootRomFile");
  editBootRomImageFile = new TFileNameEdit(groupBootRomFile);
  editBootRomImageFile->setObjectName("editBootRomImageFile");
  editBootRomImageFile->setDialogTitle(QStringLiteral("Lade Boot-ROM Image"));
  editBootRomImageFile->setFilter(QStringLiteral("Binär Dateien (*.bin)|*.bin;*.BIN|Alle Dateien (*.*)|*.*"));
  buttonReloadImage = new QPushButton(QStringLiteral("Reload"), groupBootRomFile);
  buttonReloadImage->setObjectName("buttonReloadImage");
  // Enter in the dialog must not count as a reload request.
  buttonReloadImage->setAutoDefault(false);
  auto* file = new QHBoxLayout(groupBootRomFile);
  file->addWidget(editBootRomImageFile, 1);
  file->addWidget(buttonReloadImage);
  (new QVBoxLayout(panelBootRomFile))->addWidget(groupBootRomFile);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panelMemorySettings);
  layout->addWidget(panelBootRomFile);

  // The click only marks a reload; nothing is loaded before the dialog closes.
  connect(buttonReloadImage, &QPushButton::clicked, this, &TMemorySettings::buttonReloadImageClick);
}

void TMemorySettings::FormShow() {
  editBootRomImageFile->setInitialDirectory(QDir::homePath());

  // The stored text is trimmed before the match and before the comparison in FormClose, so a
  // stored " 8KB" selects "8KB" and counts as unchanged, which keeps it from being rewritten. The
  // fallback 1 is "8KB", the same as the default.
  savedRomSize = TrimSettingText(Settings.ReadString(Section, "RomSize", "8KB"));
  SelectItem(comboboxRomSize, savedRomSize, 1);

  // The file name is not trimmed: a different spelling of the same path counts as a change.
  savedRomImageFile = Settings.ReadString(Section, "RomImageFile", "");
  editBootRomImageFile->setFileName(Text(savedRomImageFile));

  savedRamSize = TrimSettingText(Settings.ReadString(Section, "RamSize", "64KB"));
  SelectItem(comboboxRamSize, savedRamSize, 0);

  savedReloadOnEnable = Settings.ReadBoolean(Section, "ReloadOnEnable", false);
  checkboxReloadOnEnable->setChecked(savedReloadOnEnable);

  savedFullAdressDecode = Settings.ReadBoolean(Section, "FullAdressDecode", true);
  checkboxFullAdressDecode->setChecked(savedFullAdressDecode);

  // Reset at each opening, so a Reload click from an earlier opening is not carried over.
  reloadRequested = false;
}

void TMemorySettings::FormClose() {
  // Cleared at each closing, so a failure reported at an earlier closing is shown again now.
  lastLoadError.clear();
  auto refresh = [](const std::function<void()>& update) {
    if (update) update();
  };

  const std::string romSize = Text(comboboxRomSize->currentText());
  if (romSize != savedRomSize) {
    Settings.WriteString(Section, "RomSize", romSize);
    Memory.SetRomSize(romSize);
    refresh(MemoryEditor.updateMemoryInfo);
  }

  const std::string romImageFile = Text(editBootRomImageFile->fileName());
  if (romImageFile != savedRomImageFile) {
    Settings.WriteString(Section, "RomImageFile", romImageFile);
    // The name is written before the load, so it stays stored even when the file cannot be read;
    // the editor view is refreshed either way, because loadRomImage does not throw.
    loadRomImage([&] { Memory.SetRomImageFile(romImageFile); });
    refresh(MemoryEditor.updateView);
  }

  const std::string ramSize = Text(comboboxRamSize->currentText());
  if (ramSize != savedRamSize) {
    Settings.WriteString(Section, "RamSize", ramSize);
    Memory.SetRamSize(ramSize);
    refresh(MemoryEditor.updateMemoryInfo);
  }

  if (checkboxReloadOnEnable->isChecked() != savedReloadOnEnable) {
    Settings.WriteBoolean(Section, "ReloadOnEnable", checkboxReloadOnEnable->isChecked());
    Memory.SetReloadOnEnable(checkboxReloadOnEnable->isChecked());
  }

  if (checkboxFullAdressDecode->isChecked() != savedFullAdressDecode) {
    Settings.WriteBoolean(Section, "FullAdressDecode", checkboxFullAdressDecode->isChecked());
    Memory.SetFullAdressDecode(checkboxFullAdressDecode->isChecked());
  }

  // Runs after the sizes and the file name have been applied, so it loads the newly named file; if
  // that file has just failed, the identical message is suppressed in loadRomImage.
  if (reloadRequested) {
    loadRomImage([&] { Memory.LoadRomImage(); });
    refresh(MemoryEditor.updateView);
  }
}

void TMemorySettings::buttonReloadImageClick() { reloadRequested = true; }

void TMemorySettings::loadRomImage(const std::function<void()>& load) {
  QString message;
  try {
    load();
    // A successful load returns before lastLoadError is touched.
    return;
  } catch (const std::system_error& error) {
    // system_error is caught first so that its error code's message is used; any other exception
    // gives its what() text. The path shown is the memory's current image file, not the text in
    // the edit.
    message = RomLoadErrorText(Memory.RomImageFile(), error.code().message());
  } catch (const std::exception& error) {
    message = RomLoadErrorText(Memory.RomImageFile(), error.what());
  }
  // A new file that failed fails the same way on the reload that follows:
  // one message is enough.
  if (message != lastLoadError) reportError(message);
  lastLoadError = message;
}
