/*
 * Tests the hard disk settings dialog and the rules behind it: the size and CP/M drive texts, the
 * check of an image file, and the dialog that creates a new image. The window tests build the
 * dialog over the shared settings store and a recording drive, and install a collector for error
 * reports. They then edit the switch and the image field and close the dialog. The expectations
 * read the Hdd keys, the ordered drive calls and the collected errors. Creating a new image goes
 * through replaceable askers for size, save path and replace confirmation, so no modal dialog
 * opens.
 */
#include "dialogs/hdd_settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "dialog_test_support.h"
#include "dialogs/file_name_edit.h"
#include "hdd/hdd_image.h"

namespace {

// One mebibyte, 1048576 bytes.
constexpr int64_t Mb = int64_t(1) << 20;

// Rules and texts without a window.
TEST(HddSettingsRules, SizesAndTheCpmDrivesTheyGive) {
  struct TCase {
    int64_t Bytes;
    int Drives;
    const char* Size;
    const char* DrivesText;
  };
  // One CP/M drive per full 8 MB, at most 14 (C: to P:), with any remainder named in the text.
  // Whole multiples of Mb print as MB, anything else as bytes with dot separators: 8 x 1048576 +
  // 1536 = 8390144 gives 8.390.144 Bytes.
  const TCase cases[] = {
      {512, 0, "512 Bytes", "kein CP/M-Laufwerk (kleiner als 8 MB)"},
      {3 * Mb, 0, "3 MB", "kein CP/M-Laufwerk (kleiner als 8 MB)"},
      {8 * Mb, 1, "8 MB", "1 CP/M-Laufwerk: C:"},
      {8 * Mb + 1536, 1, "8.390.144 Bytes", "1 CP/M-Laufwerk: C: (der Rest unter 8 MB bleibt ungenutzt)"},
      {32 * Mb, 4, "32 MB", "4 CP/M-Laufwerke: C: bis F:"},
      {64 * Mb, 8, "64 MB", "8 CP/M-Laufwerke: C: bis J:"},
      {112 * Mb, 14, "112 MB", "14 CP/M-Laufwerke: C: bis P:"},
      {128 * Mb, 14, "128 MB", "14 CP/M-Laufwerke: C: bis P: (was über 112 MB liegt, bleibt ungenutzt)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(HddCpmDriveCount(c.Bytes), c.Drives);
    EXPECT_EQ(HddSizeText(c.Bytes), QString::fromUtf8(c.Size));
    EXPECT_EQ(HddDrivesText(c.Bytes), QString::fromUtf8(c.DrivesText));
  }
  // With false as the second argument, more than one drive adds that only C: is usable with 64 KB
  // of working memory; a single drive adds nothing.
  EXPECT_EQ(HddDrivesText(8 * Mb, false), "1 CP/M-Laufwerk: C:");
  EXPECT_EQ(HddDrivesText(16 * Mb, false), "2 CP/M-Laufwerke: C: bis D:, mit 64 KB Arbeitsspeicher nur C:");
}

TEST(HddSettingsRules, ImageFilesAsTheDriveSeesThem) {
  TScratchFolder folder;
  using TState = THddImageCheck::TState;
  const std::string good = folder.Write("good.img", std::string(16384, '\0'));
  const std::string odd = folder.Write("odd.img", std::string(1000, '\0'));
  const std::string empty = folder.Write("empty.img", std::string());
  const std::string locked = folder.Write("locked.img", std::string(4096, '\0'));
  // Only the owner may read this file, so the check sees it as read-only.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);

  // An empty path means no image, which differs from a path to a file that does not exist.
  EXPECT_EQ(CheckHddImage("").State, TState::None);
  EXPECT_EQ(CheckHddImage(folder.File("gone.img")).State, TState::Missing);
  const THddImageCheck usable = CheckHddImage(good);
  EXPECT_EQ(usable.State, TState::Usable);
  EXPECT_EQ(usable.Bytes, 16384);
  // A usable image has no state text.
  EXPECT_EQ(HddImageStateText("good.img", usable), "");
  const THddImageCheck readOnly = CheckHddImage(locked);
  EXPECT_EQ(readOnly.State, TState::ReadOnly);
  EXPECT_EQ(HddImageStateText("locked.img", readOnly),
            "„locked.img“ kann nur gelesen werden: die Festplatte ist schreibgeschützt.");

  // 1000 bytes is no multiple of 512, so the file is unusable and the text quotes its size with a
  // dot separator.
  const THddImageCheck notSectors = CheckHddImage(odd);
  EXPECT_EQ(notSectors.State, TState::Unusable);
  EXPECT_EQ(
      HddImageStateText("odd.img", notSectors),
      "„odd.img“ ist als Festplatte nicht verwendbar: ihre Größe von 1.000 Bytes ist kein Vielfaches von "
      "512 Bytes.");
  EXPECT_EQ(CheckHddImage(empty).Reason, "die Datei ist leer");
  // A directory path is unusable too.
  EXPECT_EQ(CheckHddImage(folder.Path().string()).State, TState::Unusable);
  EXPECT_EQ(HddImageStateText("x.img", CheckHddImage(folder.File("x.img"))), "„x.img“ gibt es nicht.");

  // The drive's English reason gives way to the German one where the check knows it.
  EXPECT_EQ(HddRefusedReason(odd, "its size is not a whole number"), notSectors.Reason);
  // Where the check finds the file usable, the drive's own reason passes through unchanged.
  EXPECT_EQ(HddRefusedReason(good, "locked"), "locked");
}

// Notes every call in order, e.g. "SetImageFile(/tmp/a.img)".
class TRecordingDrive : public THddDriveSetup {
 public:
  void SetEnabled(bool enabled) override { Calls.push_back(enabled ? "SetEnabled(1)" : "SetEnabled(0)"); }
  std::string SetImageFile(const std::string& path) override {
    Calls.push_back("SetImageFile(" + path + ")");
    return path == Refused ? "nicht verwendbar" : "";
  }
  std::vector<std::string> Calls;
  std::string Refused = "<none>";
};

class HddSettingsTest : public ::testing::Test, protected TDialogTest {
 protected:
  // Opens the dialog first and then installs the handler, so every error reported afterwards lands
  // in Errors.
  std::unique_ptr<THddSettingsDialog> Make() {
    auto dialog = std::make_unique<THddSettingsDialog>(*Settings, Drive);
    Open(*dialog);
    dialog->setErrorHandler([this](const QString& message) { Errors << message; });
    return dialog;
  }
  // Looks up by object name anywhere below the dialog; a missing child fails the test with its
  // name.
  template <class T>
  static T* Find(QWidget& dialog, const char* name) {
    T* child = dialog.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static TFileNameEdit* ImageFile(THddSettingsDialog& d) {
    return Find<TFileNameEdit>(d, "editHddImageFile");
  }
  static QCheckBox* Enabled(THddSettingsDialog& d) { return Find<QCheckBox>(d, "checkboxHddEnabled"); }
  // State, Size and Drives read the texts the dialog derives from the chosen image.
  static QString State(THddSettingsDialog& d) { return Find<QLabel>(d, "labelHddImageState")->text(); }
  static QString Size(THddSettingsDialog& d) { return Find<QLineEdit>(d, "editHddSize")->text(); }
  static QString Drives(THddSettingsDialog& d) { return Find<QLabel>(d, "labelHddDrives")->text(); }

  TRecordingDrive Drive;
  QStringList Errors;
};

// An empty store gives an unchecked switch, no file and no state text, and closing unchanged
// leaves both keys absent.
TEST_F(HddSettingsTest, OpensFromTheStoredKeysAndClosingUnchangedWritesAndCallsNothing) {
  {
    auto dialog = Make();
    EXPECT_EQ(dialog->objectName(), "HddSettings");
    EXPECT_EQ(dialog->windowTitle(), "Festplatten Laufwerk");
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(Find<QPushButton>(*dialog, "buttonHddNewImage")->text(), "Neue Festplatte anlegen…");
    EXPECT_FALSE(Enabled(*dialog)->isChecked());
    EXPECT_EQ(ImageFile(*dialog)->fileName(), "");
    EXPECT_EQ(State(*dialog), "");
    EXPECT_EQ(ImageFile(*dialog)->initialDirectory(), QDir::homePath());
    std::unique_ptr<QFileDialog> chooser(ImageFile(*dialog)->createChooser());
    EXPECT_EQ(chooser->nameFilters(),
              QStringList({"Festplatten Image Dateien (*.hdd *.HDD *.img *.IMG)", "Alle Dateien (*)"}));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    Close(*dialog);
  }
  EXPECT_EQ(Stored("Hdd", "Enabled"), "<none>");
  EXPECT_EQ(Stored("Hdd", "ImageFile"), "<none>");

  // 8 MB of zeros is a multiple of 512 bytes and gives exactly one CP/M drive.
  const std::string image = Folder.Write("card.img", std::string(8 * Mb, '\0'));
  Store("Hdd", "Enabled", "True");
  Store("Hdd", "ImageFile", image);
  auto dialog = Make();
  EXPECT_TRUE(Enabled(*dialog)->isChecked());
  EXPECT_EQ(ImageFile(*dialog)->fileName().toStdString(), image);
  EXPECT_EQ(Size(*dialog), "8 MB");
  EXPECT_EQ(Drives(*dialog), "1 CP/M-Laufwerk: C:");
  // Changed and changed back counts as unchanged.
  Enabled(*dialog)->setChecked(false);
  Enabled(*dialog)->setChecked(true);
  Close(*dialog);
  EXPECT_TRUE(Drive.Calls.empty());
  EXPECT_TRUE(Errors.isEmpty());
}

// Closing hands the switch over before the image and stores both.
TEST_F(HddSettingsTest, ClosingAppliesTheSwitchThenTheImage) {
  const std::string image = Folder.Write("card.img", std::string(16384, '\0'));
  auto dialog = Make();
  Enabled(*dialog)->setChecked(true);
  ImageFile(*dialog)->setFileName(QString::fromStdString(image));
  // 16384 bytes is not a whole MB, so the size shows in bytes.
  EXPECT_EQ(Size(*dialog), "16.384 Bytes");
  EXPECT_EQ(State(*dialog), "");
  Close(*dialog);
  EXPECT_EQ(Drive.Calls, (std::vector<std::string>{"SetEnabled(1)", "SetImageFile(" + image + ")"}));
  EXPECT_EQ(Stored("Hdd", "ImageFile"), image);
  EXPECT_EQ(Settings->ReadBoolean("Hdd", "Enabled", false), true);
  EXPECT_TRUE(Errors.isEmpty());

  // Off again, and the image emptied.
  Drive.Calls.clear();
  // The same store now holds the values just written, so this dialog opens enabled and with the
  // image.
  dialog = Make();
  Enabled(*dialog)->setChecked(false);
  ImageFile(*dialog)->setFileName("");
  Close(*dialog);
  // Clearing the field is a change too: the drive receives an empty path and the key is stored
  // empty.
  EXPECT_EQ(Drive.Calls, (std::vector<std::string>{"SetEnabled(0)", "SetImageFile()"}));
  EXPECT_EQ(Stored("Hdd", "ImageFile"), "");
  EXPECT_EQ(Settings->ReadBoolean("Hdd", "Enabled", true), false);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// A file the drive cannot use is shown as such while chosen, reported at
// closing and neither stored nor (when missing) handed over; the switch
// still applies.
TEST_F(HddSettingsTest, UnusableOrMissingFileIsReportedAndNotStored) {
  const std::string good = Folder.Write("good.img", std::string(4096, '\0'));
  const std::string odd = Folder.Write("odd.img", std::string(1000, '\0'));
  Store("Hdd", "ImageFile", good);
  // The recording drive refuses the odd file, so the report at closing carries its reason.
  Drive.Refused = odd;

  auto dialog = Make();
  ImageFile(*dialog)->setFileName(QString::fromStdString(odd));
  EXPECT_TRUE(State(*dialog).contains("kein Vielfaches von 512 Bytes")) << State(*dialog).toStdString();
  // An unusable file shows no size.
  EXPECT_EQ(Size(*dialog), "");
  Enabled(*dialog)->setChecked(true);
  Close(*dialog);
  EXPECT_EQ(Drive.Calls, (std::vector<std::string>{"SetEnabled(1)", "SetImageFile(" + odd + ")"}));
  ASSERT_EQ(Errors.size(), 1);
  // The report names the drive, quotes the path, gives the drive's reason in brackets and says the
  // drive stays as it was.
  EXPECT_EQ(Errors[0], QString::fromStdString("Festplatten Laufwerk: „" + odd +
                                              "“ kann nicht als Image benutzt werden (nicht verwendbar). Das "
                                              "Laufwerk bleibt, wie es war."));
  EXPECT_EQ(Stored("Hdd", "ImageFile"), good);

  Drive.Calls.clear();
  Errors.clear();
  const std::string gone = Folder.File("gone.img");
  dialog = Make();
  ImageFile(*dialog)->setFileName(QString::fromStdString(gone));
  EXPECT_EQ(State(*dialog), QString::fromStdString("„" + gone + "“ gibt es nicht."));
  Close(*dialog);
  // A missing file is never handed to the drive; the report comes from the dialog alone.
  EXPECT_TRUE(Drive.Calls.empty());
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("die Datei gibt es nicht")) << Errors[0].toStdString();
  EXPECT_EQ(Stored("Hdd", "ImageFile"), good);
}

// A read-only image is still taken: it is handed over and stored, and the state notes the write
// protection.
TEST_F(HddSettingsTest, ReadOnlyImageIsTakenAndShownWriteProtected) {
  const std::string image = Folder.Write("locked.img", std::string(4096, '\0'));
  std::filesystem::permissions(image, std::filesystem::perms::owner_read);
  auto dialog = Make();
  ImageFile(*dialog)->setFileName(QString::fromStdString(image));
  EXPECT_TRUE(State(*dialog).contains("schreibgeschützt"));
  EXPECT_EQ(Size(*dialog), "4.096 Bytes");
  Close(*dialog);
  EXPECT_EQ(Drive.Calls, (std::vector<std::string>{"SetImageFile(" + image + ")"}));
  EXPECT_EQ(Stored("Hdd", "ImageFile"), image);
}

// "Neue Festplatte anlegen…": size and file system, a name, an existing
// file only replaced when confirmed, the drive's own image never.
TEST_F(HddSettingsTest, NewImageIsMadeAndPutIntoTheField) {
  const std::string inDrive = Folder.Write("drive.img", std::string(4096, 'D'));
  Store("Hdd", "ImageFile", inDrive);
  auto dialog = Make();
  // The lambdas below read these locals at each click, so later assignments steer later clicks.
  THddNewImage choice{16, true};
  bool asked = true;
  std::string name = Folder.File("new.hdd");
  QStringList confirmations;
  bool replace = false;
  dialog->setNewImageAsker([&]() -> std::optional<THddNewImage> {
    if (!asked) return std::nullopt;
    return choice;
  });
  dialog->setSaveFileChooser([&] { return QString::fromStdString(name); });
  dialog->setReplaceConfirmer([&](const QString& path) {
    confirmations << path;
    return replace;
  });

  // A new name needs no confirmation, and the new file goes straight into the field.
  Find<QPushButton>(*dialog, "buttonHddNewImage")->click();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  EXPECT_EQ(ImageFile(*dialog)->fileName().toStdString(), name);
  EXPECT_EQ(Size(*dialog), "16 MB");
  // No RAM size stored: 64 KB, with which our CP/M gives C: alone.
  EXPECT_EQ(Drives(*dialog), "2 CP/M-Laufwerke: C: bis D:, mit 64 KB Arbeitsspeicher nur C:");
  EXPECT_TRUE(confirmations.isEmpty());
  {
    const std::string bytes = Folder.Read("new.hdd");
    ASSERT_EQ(bytes.size(), size_t(16 * Mb));
    // Each slice starts with an empty directory.
    EXPECT_EQ(uint8_t(bytes[0]), 0xE5);
    EXPECT_EQ(uint8_t(bytes[8 * Mb]), 0xE5);
    // Past the directory area the file holds zeros.
    EXPECT_EQ(uint8_t(bytes[HddDirectoryBytes]), 0x00);
  }

  // An existing file: kept when the user says no, replaced when yes.
  const std::string other = Folder.Write("other.img", std::string(512, 'O'));
  name = other;
  // 8 MB without a file system, which is why the replaced file below is all zeros.
  choice = {8, false};
  Find<QPushButton>(*dialog, "buttonHddNewImage")->click();
  EXPECT_EQ(confirmations, QStringList{QString::fromStdString(other)});
  EXPECT_EQ(Folder.Read("other.img"), std::string(512, 'O'));
  // Declined: the other file is kept byte for byte and the field still holds new.hdd.
  EXPECT_EQ(ImageFile(*dialog)->fileName().toStdString(), Folder.File("new.hdd"));
  replace = true;
  Find<QPushButton>(*dialog, "buttonHddNewImage")->click();
  EXPECT_EQ(Folder.Read("other.img"), std::string(8 * Mb, '\0'));
  EXPECT_EQ(ImageFile(*dialog)->fileName().toStdString(), other);

  // The image in the drive is not made anew, even when confirmed.
  name = inDrive;
  Find<QPushButton>(*dialog, "buttonHddNewImage")->click();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("ist das Image im Festplatten Laufwerk")) << Errors[0].toStdString();
  EXPECT_EQ(Folder.Read("drive.img"), std::string(4096, 'D'));

  // Cancelled at the first step: nothing happens.
  asked = false;
  name = Folder.File("never.hdd");
  Find<QPushButton>(*dialog, "buttonHddNewImage")->click();
  EXPECT_FALSE(Folder.Exists("never.hdd"));
  EXPECT_EQ(ImageFile(*dialog)->fileName().toStdString(), other);
  Close(*dialog);
  // Closing stores the field's file, the one made last.
  EXPECT_EQ(Stored("Hdd", "ImageFile"), other);
}

// The chosen path lies in a folder that does not exist, so creating fails; the report names the
// path and the field stays empty.
TEST_F(HddSettingsTest, NewImageThatCannotBeMadeIsReported) {
  auto dialog = Make();
  dialog->setNewImageAsker([] { return std::optional<THddNewImage>(THddNewImage{8, true}); });
  const std::string name = Folder.File("no-such-folder/new.hdd");
  dialog->setSaveFileChooser([&] { return QString::fromStdString(name); });
  Find<QPushButton>(*dialog, "buttonHddNewImage")->click();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains(QString::fromStdString(name))) << Errors[0].toStdString();
  EXPECT_EQ(ImageFile(*dialog)->fileName(), "");
  Close(*dialog);
}

// The dialog starts at 32 MB with the file system box checked, and choice() follows the widgets as
// they change.
TEST(HddNewImageDialog, OffersTheFourSizesWithAnEmptyFileSystemByDefault) {
  THddNewImageDialog dialog;
  auto* sizes = dialog.findChild<QComboBox*>("comboboxHddNewSize");
  auto* fileSystem = dialog.findChild<QCheckBox*>("checkboxHddNewFileSystem");
  ASSERT_NE(sizes, nullptr);
  ASSERT_NE(fileSystem, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Neue Festplatte anlegen");
  EXPECT_EQ(fileSystem->text(), "mit leerem CP/M-Dateisystem");
  ASSERT_EQ(sizes->count(), 4);
  EXPECT_EQ(sizes->itemText(0), "8 MB – 1 CP/M-Laufwerk: C:");
  EXPECT_EQ(sizes->itemText(3), "64 MB – 8 CP/M-Laufwerke: C: bis J:");
  EXPECT_EQ(dialog.choice().SizeMb, 32);
  EXPECT_TRUE(dialog.choice().CpmFileSystem);
  sizes->setCurrentIndex(3);
  fileSystem->setChecked(false);
  EXPECT_EQ(dialog.choice().SizeMb, 64);
  EXPECT_FALSE(dialog.choice().CpmFileSystem);
}

// A picture of the dialog for a person to look at, saved only when
// KESTREL_SCREENSHOT_DIR names a folder.
TEST_F(HddSettingsTest, Screenshot) {
  const char* folder = std::getenv("KESTREL_SCREENSHOT_DIR");
  // An unset or empty variable skips the test.
  if (!folder || !*folder) GTEST_SKIP() << "KESTREL_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);
  // A 1000-byte image is unusable, so the picture includes its state text.
  const std::string image = Folder.Write("cpm.img", std::string(1000, '\0'));
  Store("Hdd", "Enabled", "True");
  Store("Hdd", "ImageFile", image);
  auto dialog = Make();
  EXPECT_TRUE(dialog->grab().save(QString(folder) + "/hdd_settings.png"));
  THddNewImageDialog newImage;
  newImage.show();
  // Lets the shown window lay itself out before it is grabbed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(newImage.grab().save(QString(folder) + "/hdd_new_image.png"));
  Close(*dialog);
}

}  // namespace
