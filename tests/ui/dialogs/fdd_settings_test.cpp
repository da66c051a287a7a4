/*
 * Drives the floppy settings dialog through its widgets and checks what closing it leaves behind:
 * the keys in the Fdd0 and Fdd1 sections and the calls made on a recording drive setup. Each
 * fixture test builds the dialog with Make, edits combo boxes and image fields found by object
 * name, then closes it. The expectations read the Stored keys and the ordered Drives.Calls list.
 * Refusals reach the error handler that the test installs, and the free functions for capacity
 * text and geometry problems are checked directly, without a window.
 */
#include "dialogs/fdd_settings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <vector>

#include "dialog_test_support.h"
#include "dialogs/file_name_edit.h"

namespace {

// Notes every call in order, e.g. "SetSectorBytes(1,256)".
class TRecordingDrives : public TFddDriveSetup {
 public:
  // Each setter only records its call and refuses nothing, so any geometry value that reaches a
  // drive shows up in Calls.
  void SetSides(int drive, int value) override { Note("SetSides", drive, std::to_string(value)); }
  void SetTracks(int drive, int value) override { Note("SetTracks", drive, std::to_string(value)); }
  void SetSectors(int drive, int value) override { Note("SetSectors", drive, std::to_string(value)); }
  void SetSectorBytes(int drive, int value) override { Note("SetSectorBytes", drive, std::to_string(value)); }
  // An empty return accepts the path and a non-empty one is the reason for refusing it; only a
  // path equal to Refused is refused.
  std::string SetImageFile(int drive, const std::string& path) override {
    Note("SetImageFile", drive, path);
    return path == Refused ? "Is a directory" : "";
  }

  // Call texts in the order the dialog made them, so tests compare whole sequences, order
  // included.
  std::vector<std::string> Calls;
  std::string Refused;  // the drives cannot use this path

 private:
  // Formats one entry as name(drive,value), e.g. SetTracks on drive 1 with 40 gives
  // SetTracks(1,40).
  void Note(const char* name, int drive, const std::string& value) {
    Calls.push_back(std::string(name) + "(" + std::to_string(drive) + "," + value + ")");
  }
};

class FddSettingsTest : public ::testing::Test, protected TDialogTest {
 protected:
  // The tests always Store before Make, since the dialog shows what the store holds when it is
  // built and opened.
  std::unique_ptr<TFddSettings> Make() {
    auto dialog = std::make_unique<TFddSettings>(*Settings, Drives);
    Open(*dialog);
    return dialog;
  }
  // A missing child records a failure naming the object; findChild searches the whole widget tree
  // below the dialog.
  template <class T>
  static T* Find(TFddSettings& dialog, const QString& name) {
    T* child = dialog.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }
  // Combo boxes are named comboboxFdd, then the drive number, then the role, e.g.
  // comboboxFdd1Sectors.
  static QComboBox* List(TFddSettings& dialog, int drive, const char* role) {
    return Find<QComboBox>(dialog, QStringLiteral("comboboxFdd%1%2").arg(drive).arg(role));
  }
  // Picks an item by its visible text, as a user would. A text the list lacks fails the test and
  // leaves only this helper, because ASSERT returns from the current function.
  static void Select(TFddSettings& dialog, int drive, const char* role, const char* text) {
    QComboBox* list = List(dialog, drive, role);
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text;
    list->setCurrentIndex(index);
  }
  // The read-only capacity field, e.g. editFdd0Size, whose text the dialog recomputes from the
  // four lists.
  static QString Size(TFddSettings& dialog, int drive) {
    return Find<QLineEdit>(dialog, QStringLiteral("editFdd%1Size").arg(drive))->text();
  }
  static TFileNameEdit* ImageFile(TFddSettings& dialog, int drive) {
    return Find<TFileNameEdit>(dialog, QStringLiteral("editFdd%1ImageFile").arg(drive));
  }

  // Given to the dialog by Make and read after Close; gtest builds a fresh fixture per test, so
  // Calls starts empty.
  TRecordingDrives Drives;
};

// Checks the fixed layout for both drives: group titles, label captions with their padding spaces,
// the offered items in order, and the image chooser's filters and mode.
TEST_F(FddSettingsTest, ComponentsCarryTheirNamesCaptionsAndItems) {
  auto dialog = Make();
  EXPECT_EQ(dialog->objectName(), "FddSettings");
  EXPECT_EQ(dialog->windowTitle(), "Disketten Laufwerke");
  // Equal minimum and maximum sizes mean the dialog cannot be resized.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  for (int drive : {0, 1}) {
    const QString fdd = QStringLiteral("Fdd%1").arg(drive);
    EXPECT_EQ(Find<QWidget>(*dialog, "groupbox" + fdd)->property("title").toString(),
              QStringLiteral(" Disketten Laufwerk %1 ").arg(drive));
    EXPECT_EQ(Find<QWidget>(*dialog, "groupbox" + fdd + "Geometrie")->property("title").toString(),
              " Geometrie ");
    EXPECT_EQ(Find<QWidget>(*dialog, "groupbox" + fdd + "Image")->property("title").toString(),
              " Image Datei ");
    const std::vector<std::pair<QString, QString>> labels{{"Sides", " Seiten: "},
                                                          {"Tracks", " Spuren: "},
                                                          {"Sectors", " Sektoren: "},
                                                          {"SectorBytes", " Bytes/Sektor: "},
                                                          {"Size", " Größe: "}};
    for (const auto& [role, caption] : labels) {
      EXPECT_NE(Find<QWidget>(*dialog, "panel" + fdd + role), nullptr);
      EXPECT_EQ(Find<QLabel>(*dialog, "label" + fdd + role)->text(), caption);
    }
    // Collects every item text of one list in order, so the comparisons below also check the
    // ordering.
    auto items = [&](const char* role) {
      QStringList texts;
      QComboBox* list = List(*dialog, drive, role);
      for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
      return texts;
    };
    EXPECT_EQ(items("Sides"), QStringList({"1", "2"}));
    EXPECT_EQ(items("Tracks"), QStringList({"40", "80"}));
    EXPECT_EQ(items("Sectors"), QStringList({"8", "9", "15", "18"}));
    EXPECT_EQ(items("SectorBytes"), QStringList({"128", "256", "512"}));
    auto* size = Find<QLineEdit>(*dialog, "edit" + fdd + "Size");
    EXPECT_TRUE(size->isReadOnly());
    // Alignment is a flag set, so only the right-aligned bit is tested.
    EXPECT_TRUE(size->alignment() & Qt::AlignRight);

    TFileNameEdit* file = ImageFile(*dialog, drive);
    EXPECT_EQ(file->initialDirectory(), QDir::homePath());
    // The chooser is built but never shown; the unique_ptr deletes it after the checks.
    std::unique_ptr<QFileDialog> chooser(file->createChooser());
    EXPECT_EQ(chooser->nameFilters(),
              QStringList({"Disketten Image Dateien (*.fdd *.FDD *.img *.IMG)", "Alle Dateien (*)"}));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
  }
  Close(*dialog);
}

TEST_F(FddSettingsTest, WithoutStoredKeysShowsDefaultsAndClosingUnchangedWritesAndCallsNothing) {
  {
    auto dialog = Make();
    for (int drive : {0, 1}) {
      EXPECT_EQ(List(*dialog, drive, "Sides")->currentText(), "2");
      EXPECT_EQ(List(*dialog, drive, "Tracks")->currentText(), "80");
      EXPECT_EQ(List(*dialog, drive, "Sectors")->currentText(), "9");
      EXPECT_EQ(List(*dialog, drive, "SectorBytes")->currentText(), "512");
      // 2 sides x 80 tracks x 9 sectors x 512 bytes = 737280 bytes, which divided by 1024 gives
      // 720KB.
      EXPECT_EQ(Size(*dialog, drive), "720KB");
      EXPECT_EQ(ImageFile(*dialog, drive)->fileName(), "");
    }
    Close(*dialog);
  }
  // Showing the defaults must not write them back: every key of both sections stays absent.
  for (const char* section : {"Fdd0", "Fdd1"})
    for (const char* key : {"Sides", "Tracks", "Sectors", "SectorBytes", "ImageFile"})
      EXPECT_EQ(Stored(section, key), "<none>") << section << "/" << key;
  EXPECT_TRUE(Drives.Calls.empty());

  // After saving, a second open and close must leave the store unmodified; Changed() turning true
  // would mean the dialog wrote something although nothing was edited.
  ASSERT_TRUE(Settings->Save());
  auto again = Make();
  Close(*again);
  EXPECT_FALSE(Settings->Changed());
}

TEST_F(FddSettingsTest, CapacityFollowsTheGeometry) {
  // Capacity is tracks x sectors x bytes x sides in kilobytes, e.g. 80 x 18 x 512 x 2 = 1474560
  // bytes = 1440KB.
  EXPECT_EQ(FddCapacityText(80, 9, 512, 2), "720KB");
  EXPECT_EQ(FddCapacityText(80, 18, 512, 2), "1440KB");
  EXPECT_EQ(FddCapacityText(40, 8, 128, 1), "40KB");
  EXPECT_EQ(FddCapacityText(40, 9, 128, 1), "45KB");  // 46080 bytes: whole KB only

  auto dialog = Make();
  // Drive 0 goes down to 1 x 40 x 8 x 128 = 40960 bytes, while drive 1 changes only its sector
  // count, so each size field follows its own drive's lists.
  Select(*dialog, 0, "Sides", "1");
  Select(*dialog, 0, "Tracks", "40");
  Select(*dialog, 0, "Sectors", "8");
  Select(*dialog, 0, "SectorBytes", "128");
  Select(*dialog, 1, "Sectors", "18");
  EXPECT_EQ(Size(*dialog, 0), "40KB");
  EXPECT_EQ(Size(*dialog, 1), "1440KB");
  Close(*dialog);
}

// A value set by hand that the lists do not offer is shown and kept: closing
// without a change neither rewrites it nor touches the drive. Only a text
// that is no number at all falls back to the list's item.
TEST_F(FddSettingsTest, StoredValuesOutsideTheListsAreShownAndKept) {
  Store("Fdd0", "Sides", "1");
  // Neither 36 sectors nor 1024 bytes are offered items, yet with 1 side and the default 80 tracks
  // they give 80 x 36 x 1024 = 2949120 bytes = 2880KB.
  Store("Fdd0", "Sectors", "36");
  Store("Fdd0", "SectorBytes", "1024");
  Store("Fdd1", "Tracks", "35");
  // Not a number, so drive 1's side list falls back to its item 2. That differs from the stored
  // text, which is why closing writes 2 and calls SetSides(1,2).
  Store("Fdd1", "Sides", "zwei");
  {
    auto dialog = Make();
    EXPECT_EQ(List(*dialog, 0, "Sectors")->currentText(), "36");
    EXPECT_EQ(List(*dialog, 0, "SectorBytes")->currentText(), "1024");
    EXPECT_EQ(Size(*dialog, 0), "2880KB");
    // Among the others by value.
    EXPECT_EQ(List(*dialog, 1, "Tracks")->itemText(0), "35");
    EXPECT_EQ(List(*dialog, 1, "Tracks")->currentText(), "35");
    EXPECT_EQ(List(*dialog, 1, "Sides")->currentText(), "2");
    Close(*dialog);
  }
  EXPECT_EQ(Stored("Fdd0", "Sectors"), "36");
  EXPECT_EQ(Stored("Fdd0", "SectorBytes"), "1024");
  EXPECT_EQ(Stored("Fdd1", "Tracks"), "35");
  EXPECT_EQ(Stored("Fdd1", "Sides"), "2");
  // The only call is for the non-numeric value; the odd numbers that were kept reach neither the
  // store nor the drive.
  EXPECT_EQ(Drives.Calls, std::vector<std::string>{"SetSides(1,2)"});
}

// A combination the drive rule refuses is reported (German, naming the
// drive), neither stored nor handed to the drive; the other drive's changes
// and the image still apply.
TEST_F(FddSettingsTest, GeometryTheRuleRefusesIsReportedAndKeepsThePreviousOne) {
  Store("Fdd0", "Sides", "1");
  Store("Fdd0", "Sectors", "36");
  Store("Fdd0", "SectorBytes", "1024");
  const std::string image = Folder.Write("a.img", std::string(512, '\0'));
  QStringList reports;
  {
    auto dialog = Make();
    // Collects each report so the test can count them and read their text.
    dialog->setErrorHandler([&](const QString& message) { reports << message; });
    Select(*dialog, 0, "Sides", "2");  // 2 x 36 x 1024 bytes per track position
    ImageFile(*dialog, 0)->setFileName(QString::fromStdString(image));
    Select(*dialog, 1, "Tracks", "40");
    Close(*dialog);
  }
  // Exactly one report: 2 x 36 x 1024 = 73728 exceeds 65535, while 1 x 36 x 1024 = 36864 did not,
  // and drive 1's change and drive 0's image pass.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("Disketten Laufwerk 0")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("mehr als 65535 Bytes je Spur")) << reports[0].toStdString();
  EXPECT_EQ(Stored("Fdd0", "Sides"), "1");
  // Drive 0 still gets its image but no geometry call, and drive 1's change follows it.
  EXPECT_EQ(Drives.Calls, (std::vector<std::string>{"SetImageFile(0," + image + ")", "SetTracks(1,40)"}));
  EXPECT_EQ(Stored("Fdd1", "Tracks"), "40");
}

// A stored geometry the rule refuses never reached the drive, which runs on
// the defaults: a usable change hands over the whole geometry.
TEST_F(FddSettingsTest, RepairingARefusedStoredGeometryHandsOverAllOfIt) {
  // Three sides is among the geometries the rule refuses (see EveryReasonIsGerman), so this stored
  // value is shown but was never given to drive 1.
  Store("Fdd1", "Sides", "3");
  Store("Fdd1", "Sectors", "18");
  auto dialog = Make();
  EXPECT_EQ(List(*dialog, 1, "Sides")->currentText(), "3");
  Select(*dialog, 1, "Sides", "1");
  Close(*dialog);
  EXPECT_EQ(Stored("Fdd1", "Sides"), "1");
  // Only the edited key is written; the default tracks value is handed over but not stored.
  EXPECT_EQ(Stored("Fdd1", "Tracks"), "<none>");
  // All four values go over in the order sides, tracks, sectors, sector bytes, combining the edit,
  // the defaults 80 and 512, and the stored 18 sectors.
  EXPECT_EQ(Drives.Calls, (std::vector<std::string>{"SetSides(1,1)", "SetTracks(1,80)", "SetSectors(1,18)",
                                                    "SetSectorBytes(1,512)"}));
}

// An image the drive cannot use is reported and not remembered, so the
// stored file stays the one the drive holds.
TEST_F(FddSettingsTest, ImageTheDriveRefusesIsReportedAndNotStored) {
  const std::string old = Folder.Write("old.img", std::string(512, '\0'));
  Store("Fdd1", "ImageFile", old);
  // Refuses the scratch folder's own path, which the recording drive answers with Is a directory.
  Drives.Refused = Folder.Path().string();
  QStringList reports;
  {
    auto dialog = Make();
    dialog->setErrorHandler([&](const QString& message) { reports << message; });
    ImageFile(*dialog, 1)->setFileName(QString::fromStdString(Drives.Refused));
    Close(*dialog);
  }
  // The path is still handed to the drive; its answer decides, and the old stored path is kept.
  EXPECT_EQ(Drives.Calls, std::vector<std::string>{"SetImageFile(1," + Drives.Refused + ")"});
  EXPECT_EQ(Stored("Fdd1", "ImageFile"), old);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("Disketten Laufwerk 1")) << reports[0].toStdString();
  EXPECT_TRUE(reports[0].contains("Is a directory")) << reports[0].toStdString();
}

// Every reason the drive rule gives reaches the user in German.
TEST(FddGeometryProblem, EveryReasonIsGerman) {
  // Each row breaks one value of the default 2 x 80 x 9 x 512 geometry, except the last, which
  // exceeds the per-track limit with 2 x 36 x 1024 bytes.
  const TDriveGeometry refused[] = {
      {3, 80, 9, 512}, {2, 0, 9, 512}, {2, 80, 256, 512}, {2, 80, 9, 300}, {2, 80, 36, 1024}};
  for (const TDriveGeometry& g : refused) {
    ASSERT_FALSE(GeometryProblem(g).empty());
    const std::string german = GeometryProblemGerman(g);
    // The German text must differ from the rule's own text, so a reason left untranslated fails
    // here.
    EXPECT_NE(german, GeometryProblem(g));
    // The drive-numbered message must embed the German reason.
    EXPECT_TRUE(FddGeometryProblemText(1, g).contains(QString::fromStdString(german)));
  }
}

// Drive 0's tracks go 80 to 40 and back and are compared with the value at opening, so only drive
// 1's byte change yields a key and a call.
TEST_F(FddSettingsTest, OnlyTheChangedValueOfTheChangedDriveIsWrittenAndApplied) {
  auto dialog = Make();
  Select(*dialog, 1, "SectorBytes", "256");
  // Changed and changed back: no change.
  Select(*dialog, 0, "Tracks", "40");
  Select(*dialog, 0, "Tracks", "80");
  Close(*dialog);
  EXPECT_EQ(Drives.Calls, std::vector<std::string>{"SetSectorBytes(1,256)"});
  EXPECT_EQ(Stored("Fdd1", "SectorBytes"), "256");
  EXPECT_EQ(Stored("Fdd0", "Tracks"), "<none>");
  EXPECT_EQ(Stored("Fdd0", "SectorBytes"), "<none>");
}

// Setting the path already shown must not count as a change.
TEST_F(FddSettingsTest, SameImageFileAgainIsNoChange) {
  const std::string image = Folder.Write("disk.img", std::string(1024, '\0'));
  Store("Fdd1", "ImageFile", image);
  auto dialog = Make();
  EXPECT_EQ(ImageFile(*dialog, 1)->fileName().toStdString(), image);
  ImageFile(*dialog, 1)->setFileName(QString::fromStdString(image));
  Close(*dialog);
  EXPECT_TRUE(Drives.Calls.empty());
}

// Edits run drive 1 first and in reverse field order, yet the calls come drive 0 first and, per
// drive, sides, tracks, sectors, sector bytes, then image, so the dialog fixes the order.
TEST_F(FddSettingsTest, ChangesAreAppliedDriveByDriveInOrder) {
  const std::string image0 = Folder.Write("a.fdd", std::string(512, '\0'));
  const std::string image1 = Folder.Write("b.img", std::string(512, '\0'));
  auto dialog = Make();
  for (int drive : {1, 0}) {
    // drive is 1 or 0, so b.img goes to drive 1 and a.fdd to drive 0.
    ImageFile(*dialog, drive)->setFileName(QString::fromStdString(drive ? image1 : image0));
    Select(*dialog, drive, "SectorBytes", "128");
    Select(*dialog, drive, "Sectors", "15");
    Select(*dialog, drive, "Tracks", "40");
    Select(*dialog, drive, "Sides", "1");
  }
  Close(*dialog);
  EXPECT_EQ(Drives.Calls,
            (std::vector<std::string>{"SetSides(0,1)", "SetTracks(0,40)", "SetSectors(0,15)",
                                      "SetSectorBytes(0,128)", "SetImageFile(0," + image0 + ")",
                                      "SetSides(1,1)", "SetTracks(1,40)", "SetSectors(1,15)",
                                      "SetSectorBytes(1,128)", "SetImageFile(1," + image1 + ")"}));
  EXPECT_EQ(Stored("Fdd0", "Tracks"), "40");
  EXPECT_EQ(Stored("Fdd1", "ImageFile"), image1);
}

}  // namespace
