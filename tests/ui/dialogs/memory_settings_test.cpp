/*
 * Checks the memory settings dialog against a real TSystemMemory and a scratch settings file.
 * Make() builds each dialog with an editor link that logs its two callbacks into EditorCalls, then
 * opens it. Tests change controls found by object name and close the dialog. They then check three
 * things: what the "Memory" section holds, what the memory now holds, and which callbacks ran in
 * which order. Nothing is applied before closing, and an unchanged close writes and calls nothing.
 * A last test checks TrimSettingText alone.
 */
#include "dialogs/memory_settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <vector>

#include "bus/system_memory.h"
#include "dialog_test_support.h"
#include "dialogs/file_name_edit.h"

namespace {

// Settings, Folder, Open, Close, Store and Stored used below come from the TDialogTest base;
// Memory and the editor log are kept per test.
class MemorySettingsTest : public ::testing::Test, protected TDialogTest {
 protected:
  // These sizes equal the dialog's defaults with no stored key, so an unchanged close leaves
  // Memory.Generation() where it was.
  MemorySettingsTest() {
    // The machine as the front panel built it from an empty configuration.
    Memory.SetRomSize("8KB");
    Memory.SetRamSize("64KB");
  }

  std::unique_ptr<TMemorySettings> Make() {
    // The first callback logs "updateMemoryInfo"; the second logs "updateView" and then runs
    // OnUpdateView if a test set one, so a test can act between two refreshes and still see their
    // order.
    TMemoryEditorLink editor{[this] { EditorCalls.push_back("updateMemoryInfo"); },
                             [this] {
                               EditorCalls.push_back("updateView");
                               if (OnUpdateView) OnUpdateView();
                             }};
    // The dialog is shown before it is returned; each test must close it, because changes are
    // applied only then.
    auto dialog = std::make_unique<TMemorySettings>(*Settings, Memory, editor);
    Open(*dialog);
    return dialog;
  }

  // A missing child fails the test with its object name in the message.
  template <class T>
  static T* Find(TMemorySettings& dialog, const char* name) {
    T* child = dialog.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // If text is not an item, findText gives -1 and the box is left with no current item.
  static void SelectText(TMemorySettings& dialog, const char* list, const char* text) {
    auto* box = Find<QComboBox>(dialog, list);
    box->setCurrentIndex(box->findText(text));
  }
  // Sets the name directly on the TFileNameEdit, as a chosen file would, without opening the file
  // chooser.
  static void SetFile(TMemorySettings& dialog, const std::string& path) {
    Find<TFileNameEdit>(dialog, "editBootRomImageFile")->setFileName(QString::fromStdString(path));
  }

  // Every byte is 0x5A except the first. Checking Rom[0] and the last index shows how much was
  // loaded: for 16384 bytes, Rom[0] is first and Rom[16383] is 0x5A.
  std::string RomFile(const std::string& name, size_t size, uint8_t first) {
    std::vector<uint8_t> bytes(size, 0x5A);
    bytes[0] = first;
    return Folder.Write(name, bytes);
  }

  TSystemMemory Memory;
  // Filled in call order by the editor link, so tests compare whole sequences.
  std::vector<std::string> EditorCalls;
  // Optional hook run right after each "updateView" is logged; empty unless a test sets it.
  std::function<void()> OnUpdateView;
};

TEST_F(MemorySettingsTest, ComponentsCarryTheirNamesCaptionsAndItems) {
  auto dialog = Make();
  EXPECT_EQ(dialog->objectName(), "MemorySettings");
  EXPECT_EQ(dialog->windowTitle(), "System Speicher-Einstellungen");
  // Equal minimum and maximum size means the dialog cannot be resized.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(Find<QComboBox>(*dialog, "comboboxRomSize")->count(), 4);
  EXPECT_EQ(Find<QComboBox>(*dialog, "comboboxRomSize")->itemText(3), "32KB");
  EXPECT_EQ(Find<QComboBox>(*dialog, "comboboxRamSize")->itemText(4), "1024KB");
  EXPECT_EQ(Find<QWidget>(*dialog, "groupBootRomSize")->property("title").toString(), " Boot-ROM Größe ");
  EXPECT_EQ(Find<QWidget>(*dialog, "groupSystemRamSize")->property("title").toString(),
            " Arbeitsspeicher Größe ");
  EXPECT_EQ(Find<QWidget>(*dialog, "groupBootRomFile")->property("title").toString(),
            " Boot-ROM Image Datei ");
  EXPECT_EQ(Find<QWidget>(*dialog, "groupboxAdditionalSettings")->property("title").toString(), "");
  EXPECT_EQ(Find<QCheckBox>(*dialog, "checkboxReloadOnEnable")->text(),
            "Image erneut Laden wenn Boot-ROM aktiviert wird");
  EXPECT_EQ(Find<QCheckBox>(*dialog, "checkboxFullAdressDecode")->text(),
            "vollständige Speicher Adress Dekodierung");
  EXPECT_EQ(Find<QPushButton>(*dialog, "buttonReloadImage")->text(), "Reload");
  EXPECT_NE(Find<QWidget>(*dialog, "panelMemorySettings"), nullptr);
  EXPECT_NE(Find<QWidget>(*dialog, "panelBootRomFile"), nullptr);

  auto* file = Find<TFileNameEdit>(*dialog, "editBootRomImageFile");
  EXPECT_EQ(file->initialDirectory(), QDir::homePath());
  // createChooser hands back a new dialog, which the unique_ptr deletes at the end of the test.
  std::unique_ptr<QFileDialog> chooser(file->createChooser());
  EXPECT_EQ(chooser->windowTitle(), "Lade Boot-ROM Image");
  EXPECT_EQ(chooser->nameFilters(), QStringList({"Binär Dateien (*.bin *.BIN)", "Alle Dateien (*)"}));
  Close(*dialog);
}

TEST_F(MemorySettingsTest, WithoutStoredKeysShowsDefaultsAndClosingUnchangedWritesAndCallsNothing) {
  // Taken before opening so the test can show that closing unchanged did not touch the memory.
  const uint32_t generation = Memory.Generation();
  {
    auto dialog = Make();
    EXPECT_EQ(Find<QComboBox>(*dialog, "comboboxRomSize")->currentText(), "8KB");
    EXPECT_EQ(Find<QComboBox>(*dialog, "comboboxRamSize")->currentText(), "64KB");
    EXPECT_FALSE(Find<QCheckBox>(*dialog, "checkboxReloadOnEnable")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(*dialog, "checkboxFullAdressDecode")->isChecked());
    EXPECT_EQ(Find<TFileNameEdit>(*dialog, "editBootRomImageFile")->fileName(), "");
    Close(*dialog);
  }
  for (const char* key : {"RomSize", "RamSize", "ReloadOnEnable", "FullAdressDecode", "RomImageFile"})
    EXPECT_EQ(Stored("Memory", key), "<none>") << key;
  EXPECT_EQ(Memory.Generation(), generation);
  EXPECT_EQ(Memory.RomImageFile(), "");
  EXPECT_TRUE(EditorCalls.empty());

  // The position is now stored; a second unchanged opening changes nothing at all.
  ASSERT_TRUE(Settings->Save());
  auto again = Make();
  Close(*again);
  EXPECT_FALSE(Settings->Changed());
}

TEST_F(MemorySettingsTest, RomSizeStoredWithTrailingBlankCountsAsUnchanged) {
  // The trailing blank is trimmed before matching a combo item, so the shown value equals the
  // default and the stored text is left exactly as it was.
  Store("Memory", "RomSize", "8KB ");
  auto dialog = Make();
  EXPECT_EQ(Find<QComboBox>(*dialog, "comboboxRomSize")->currentText(), "8KB");
  Close(*dialog);
  EXPECT_EQ(Stored("Memory", "RomSize"), "8KB ");
  EXPECT_TRUE(EditorCalls.empty());
}

TEST_F(MemorySettingsTest, UnknownRamSizeFallsBackTo64KBWhichIsWrittenAndApplied) {
  // "2048KB" is not one of the RAM items, so the dialog shows 64KB. Because that differs from what
  // is stored, closing writes "64KB", sets 65536 bytes and calls updateMemoryInfo once, without
  // updateView.
  Store("Memory", "RamSize", "2048KB");
  Memory.SetRamSize("128KB");
  auto dialog = Make();
  EXPECT_EQ(Find<QComboBox>(*dialog, "comboboxRamSize")->currentText(), "64KB");
  Close(*dialog);
  EXPECT_EQ(Stored("Memory", "RamSize"), "64KB");
  EXPECT_EQ(Memory.RamSize(), 65536u);
  EXPECT_EQ(EditorCalls, std::vector<std::string>{"updateMemoryInfo"});
  EXPECT_EQ(Stored("Memory", "RomSize"), "<none>");
}

TEST_F(MemorySettingsTest, EveryChangeIsWrittenAndAppliedInOrder) {
  // 16 KB of image: it only fills the ROM if the new size is set before the load.
  const std::string image = RomFile("boot.bin", 16384, 0xC3);
  auto dialog = Make();
  SelectText(*dialog, "comboboxRomSize", "16KB");
  SelectText(*dialog, "comboboxRamSize", "1024KB");
  Find<QCheckBox>(*dialog, "checkboxReloadOnEnable")->click();
  Find<QCheckBox>(*dialog, "checkboxFullAdressDecode")->click();
  SetFile(*dialog, image);
  Close(*dialog);

  EXPECT_EQ(Stored("Memory", "RomSize"), "16KB");
  EXPECT_EQ(Stored("Memory", "RamSize"), "1024KB");
  EXPECT_EQ(Stored("Memory", "ReloadOnEnable"), "True");
  EXPECT_EQ(Stored("Memory", "FullAdressDecode"), "False");
  EXPECT_EQ(Stored("Memory", "RomImageFile"), image);
  EXPECT_EQ(Memory.RomSize(), 16384u);
  EXPECT_EQ(Memory.RamSize(), 1048576u);
  EXPECT_TRUE(Memory.ReloadOnEnable());
  EXPECT_FALSE(Memory.FullAdressDecode());
  EXPECT_TRUE(Memory.RomEnabled());
  // The first and last of the 16384 image bytes are both in the ROM, which holds only when the
  // 16KB size was applied before the image was read.
  EXPECT_EQ(Memory.Rom[0], 0xC3);
  EXPECT_EQ(Memory.Rom[16383], 0x5A);
  // Exactly one updateView for the single image load, between two memory info updates.
  EXPECT_EQ(EditorCalls, (std::vector<std::string>{"updateMemoryInfo", "updateView", "updateMemoryInfo"}));
}

TEST_F(MemorySettingsTest, ReloadWithANewFileLoadsItTwice) {
  const std::string image = RomFile("boot.bin", 8192, 0x31);
  // The first refresh spoils the ROM; only a second load brings it back.
  OnUpdateView = [this, first = true]() mutable {
    // Runs only on the first refresh, which follows the first load; the mutable captured flag is
    // cleared after it.
    if (first) Memory.Rom[0] = 0xEE;
    first = false;
  };
  auto dialog = Make();
  SetFile(*dialog, image);
  Find<QPushButton>(*dialog, "buttonReloadImage")->click();
  EXPECT_EQ(Memory.RomImageFile(), "");  // nothing happens before closing
  Close(*dialog);
  // One updateView per load: the new file and the Reload button each load it.
  EXPECT_EQ(EditorCalls, (std::vector<std::string>{"updateView", "updateView"}));
  // 0x31 is back only because the second load came after the first refresh spoiled the byte.
  EXPECT_EQ(Memory.Rom[0], 0x31);
  EXPECT_TRUE(Memory.LastLoadSucceeded());
}

TEST_F(MemorySettingsTest, ClearingTheFileNameStoresItEmptyAndClearsTheRom) {
  const std::string image = RomFile("boot.bin", 8192, 0x31);
  Store("Memory", "RomImageFile", image);
  Memory.SetRomImageFile(image);
  auto dialog = Make();
  EXPECT_EQ(Find<TFileNameEdit>(*dialog, "editBootRomImageFile")->fileName().toStdString(), image);
  // An empty name is a change from the stored path, so it is written as an empty string rather
  // than left out.
  SetFile(*dialog, "");
  Close(*dialog);
  EXPECT_EQ(Stored("Memory", "RomImageFile"), "");
  EXPECT_EQ(Memory.RomImageFile(), "");
  // With no image file, the ROM's first byte reads 0 instead of the old image's 0x31.
  EXPECT_EQ(Memory.Rom[0], 0);
}

TEST_F(MemorySettingsTest, UnreadableImageIsReportedOnceAndTheRestIsStillApplied) {
  // A folder opens but cannot be read as a file.
  const std::string folder = Folder.File("not-a-file.bin");
  // The path exists, but as a directory, so reading it as an image fails.
  std::filesystem::create_directory(folder);
  auto dialog = Make();
  std::vector<QString> messages;
  // Collects error messages instead of showing them, so the test can count them.
  dialog->setErrorHandler([&](const QString& message) { messages.push_back(message); });
  SetFile(*dialog, folder);
  SelectText(*dialog, "comboboxRamSize", "256KB");
  Find<QCheckBox>(*dialog, "checkboxFullAdressDecode")->click();
  Find<QPushButton>(*dialog, "buttonReloadImage")->click();
  Close(*dialog);

  // Both the new file name and the Reload button would load it, yet only one error message is
  // reported.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains(QString::fromStdString(folder)));
  // The message names the path and carries the system's text for the is_a_directory error code.
  EXPECT_TRUE(
      messages[0].contains(QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message())))
      << messages[0].toStdString();
  EXPECT_FALSE(dialog->isVisible());
  // A failed load still stores the chosen path, and the RAM size and decode option are applied as
  // usual.
  EXPECT_EQ(Stored("Memory", "RomImageFile"), folder);
  EXPECT_EQ(Memory.RamSize(), 262144u);
  EXPECT_FALSE(Memory.FullAdressDecode());
  EXPECT_FALSE(Memory.LastLoadSucceeded());
}

TEST_F(MemorySettingsTest, EscapeClosesAndApplies) {
  auto dialog = Make();
  SelectText(*dialog, "comboboxRomSize", "4KB");
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  // Lets the close triggered by Escape finish before the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(Stored("Memory", "RomSize"), "4KB");
  EXPECT_EQ(Memory.RomSize(), 4096u);
}

TEST(MemorySettingsText, TrimsBlanksAndControlCharactersAtBothEnds) {
  // Only leading and trailing blanks and control characters go. Inner blanks and letter case stay,
  // so "1 024KB" and "64kb" come back unchanged.
  EXPECT_EQ(TrimSettingText("8KB "), "8KB");
  EXPECT_EQ(TrimSettingText("\t 16KB\r\n"), "16KB");
  EXPECT_EQ(TrimSettingText("1 024KB"), "1 024KB");
  EXPECT_EQ(TrimSettingText(" \x01 "), "");
  EXPECT_EQ(TrimSettingText("64kb"), "64kb");
}

}  // namespace
