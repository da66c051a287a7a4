/*
 * Tests the version record reader and the About window built on it. TVersionInfo loads a JSON
 * record, the program's own when no path is given, and ParseVersionRecord refuses any FileVersion
 * that is not four whole numbers from 0 to 65535. A reader whose load fails drops any record it
 * had and reports "No build information available". The window tests build TAboutWindow over
 * settings in a scratch folder and find widgets by object name. setVersionRecordPath changes which
 * record every later window reads, so the fixture's TearDown puts the program's path back after
 * each test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "dialogs/about_window.h"
#include "dialogs/version_info.h"
#include "scratch_folder.h"

// ---- version information -------------------------------------------------

TEST(VersionInfo, ProgramRecordGivesTheFileVersion) {
  // With no argument, loadVersionRecord reads the program's own record; the values below are what
  // that record holds.
  TVersionInfo reader;
  reader.loadVersionRecord();
  ASSERT_TRUE(reader.HasVersionRecord());
  EXPECT_EQ(reader.FileVersionText(), "1.2.0.646");
  const TVersionRecord& record = *reader.VersionRecord();
  EXPECT_EQ(record.Translation, "040704E4");
  EXPECT_EQ(record.Strings.value("FileDescription"), "Zilog Z180MPU Emulation");
  EXPECT_EQ(record.Strings.value("OriginalFilename"), "Kestrel");
  EXPECT_EQ(record.Strings.value("FileVersion"), "1.2.0.646");
  EXPECT_EQ(record.ProductVersion, (std::array<uint16_t, 4>{0, 0, 0, 0}));
}

TEST(VersionInfo, MissingRecordGivesNoBuildInformation) {
  TVersionInfo reader;
  // A ":/" path names a Qt resource; a resource that is not there counts as no record, like the
  // missing file further down.
  reader.loadVersionRecord(":/version/no_such_record.json");
  EXPECT_FALSE(reader.HasVersionRecord());
  EXPECT_EQ(reader.VersionRecord(), nullptr);
  EXPECT_EQ(reader.FileVersionText(), "No build information available");

  // A reader that had a record and then reads a missing one has none.
  reader.loadVersionRecord();
  ASSERT_TRUE(reader.HasVersionRecord());
  reader.loadVersionRecord("/nonexistent/version_record.json");
  EXPECT_EQ(reader.FileVersionText(), "No build information available");
}

TEST(VersionInfo, RecordsThatAreNotRecordsAreRefused) {
  // Each text breaks one rule: empty, not JSON, an array at the top, no FileVersion, three or five
  // parts, 65536 past 16 bits, a negative, a fraction, strings, or a ProductVersion that is not an
  // array.
  const char* notRecords[] = {
      "",
      "not json at all",
      "[1, 2, 0, 646]",
      R"({"FixedFileInfo": {}})",
      R"({"FixedFileInfo": {"FileVersion": [1, 2, 0]}})",
      R"({"FixedFileInfo": {"FileVersion": [1, 2, 0, 646, 7]}})",
      R"({"FixedFileInfo": {"FileVersion": [1, 2, 0, 65536]}})",
      R"({"FixedFileInfo": {"FileVersion": [1, -2, 0, 646]}})",
      R"({"FixedFileInfo": {"FileVersion": [1, 2.5, 0, 646]}})",
      R"({"FixedFileInfo": {"FileVersion": ["1", "2", "0", "646"]}})",
      R"({"FixedFileInfo": {"FileVersion": [1, 2, 0, 646], "ProductVersion": "x"}})",
  };
  for (const char* text : notRecords) EXPECT_EQ(ParseVersionRecord(text), nullptr) << text;

  // 65535 and 0 are both accepted, so the range is inclusive at both ends, and the parts keep
  // their order.
  const auto widest = ParseVersionRecord(R"({"FixedFileInfo": {"FileVersion": [65535, 0, 65535, 1]}})");
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(widest->FileVersion, (std::array<uint16_t, 4>{65535, 0, 65535, 1}));
}

TEST(VersionInfo, RecordReadFromAFile) {
  TScratchFolder folder;
  const std::string path = folder.Write(
      "record.json",
      R"({"FixedFileInfo": {"FileVersion": [2, 10, 3, 7]}, "VarFileInfo": {"Translation": ["0409", "04B0"]},
                         "StringFileInfo": {"040904B0": {"InternalName": "Test"}}})");
  TVersionInfo reader;
  reader.loadVersionRecord(QString::fromStdString(path));
  EXPECT_EQ(reader.FileVersionText(), "2.10.3.7");
  EXPECT_EQ(reader.VersionRecord()->Strings.value("InternalName"), "Test");
}

TEST(VersionInfo, BuildEnvironmentLine) {
  // The three parts are joined by a space, then " & " before the compiler.
  EXPECT_EQ(buildEnvironmentText("Linux", "Qt 6.4.2", "GCC 12.2.0"), "Linux Qt 6.4.2 & GCC 12.2.0");
  EXPECT_EQ(getTargetText(), "Linux");
  EXPECT_EQ(getWidgetLibraryText(), QString("Qt ") + QT_VERSION_STR);
  // Whatever the compiler, its text is its name and a three-part version; on GCC that version is
  // __VERSION__ unchanged.
  EXPECT_TRUE(QRegularExpression(R"(^(GCC|Clang) \d+\.\d+\.\d+$)").match(getCompilerText()).hasMatch())
      << getCompilerText().toStdString();
#if defined(__GNUC__) && !defined(__clang__)
  EXPECT_EQ(getCompilerText(), QString("GCC ") + __VERSION__);
#endif
}

// ---- the window ----------------------------------------------------------

namespace {

class AboutWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { setVersionRecordPath(TVersionInfo::ProgramRecordPath); }

  // Finds a widget by object name; a missing one is reported as a non-fatal failure naming it, and
  // null is returned.
  template <typename T>
  static T* child(const QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static QString text(const QWidget& window, const char* name) { return child<QLabel>(window, name)->text(); }

  TScratchFolder folder;
  // A fresh settings file per test, so positions saved by one test never reach another.
  TSystemSettings settings{folder.File("Kestrel.xml")};
};

}  // namespace

TEST_F(AboutWindowTest, ShowsItsTexts) {
  TAboutWindow window(settings);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Über Kestrel ...");
  EXPECT_EQ(text(window, "labelAboutAppName"), "Kestrel");
  EXPECT_EQ(text(window, "labelVersion"), "Version: 1.2.0.646");
  EXPECT_FALSE(text(window, "labelCopyright").isEmpty());
  EXPECT_EQ(text(window, "labelProgSystem"),
            "Linux Qt " + QString(QT_VERSION_STR) + " & " + getCompilerText());
  EXPECT_EQ(child<QPushButton>(window, "buttonClose")->text(), "Schließen");

  struct Font {
    const char* label;
    int pixels;
    bool bold;
  };
  for (const Font& f : {Font{"labelAboutAppName", 27, true}, Font{"labelVersion", 16, false},
                        Font{"labelCopyright", 16, false}, Font{"labelProgSystem", 13, false}}) {
    const QFont font = child<QLabel>(window, f.label)->font();
    EXPECT_EQ(font.family(), "Sans") << f.label;
    EXPECT_EQ(font.pixelSize(), f.pixels) << f.label;
    EXPECT_EQ(font.bold(), f.bold) << f.label;
  }
}

TEST_F(AboutWindowTest, OpensWithoutAVersionRecord) {
  setVersionRecordPath(":/version/missing.json");
  TAboutWindow window(settings);
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(text(window, "labelVersion"), "Version: No build information available");
}

TEST_F(AboutWindowTest, FixesItsSizeNoNarrowerThanTheMinimum) {
  TAboutWindow window(settings);
  window.show();
  EXPECT_GE(window.width(), 320);
  // Minimum and maximum both equal to the size fix the window so it cannot be resized.
  EXPECT_EQ(window.minimumSize(), window.size());
  EXPECT_EQ(window.maximumSize(), window.size());
}

TEST(AboutPicture, CentredInItsPanel) {
  struct Case {
    QSize panel;
    QPoint origin;
  };
  // The origin is half the spare room, truncated: 296 wide gives (296 - 180) / 2 = 58, 297 gives
  // 117 / 2 = 58, 500x200 gives (160, 10), and 181 gives 0.
  for (const Case& c : {Case{{180, 180}, {0, 0}}, Case{{296, 180}, {58, 0}}, Case{{297, 180}, {58, 0}},
                        Case{{500, 200}, {160, 10}}, Case{{181, 181}, {0, 0}}}) {
    EXPECT_EQ(centredPictureOrigin(c.panel, {180, 180}), c.origin)
        << c.panel.width() << "x" << c.panel.height();
  }
}

TEST_F(AboutWindowTest, PictureIsDrawnCentredWhateverTheWidth) {
  TAboutWindow window(settings);
  window.show();
  auto* panel = child<QWidget>(window, "panelAboutImage");
  auto* image = child<QLabel>(window, "imageAbout");
  EXPECT_EQ(image->size(), QSize(180, 180));
  EXPECT_EQ(image->pos(), centredPictureOrigin(panel->size(), image->size()));

  // The picture is there, drawn over the window's background colour.
  const QImage shot = window.grab().toImage();
  // Near the corner only the background shows; at the panel's centre the picture covers it, so the
  // colour differs.
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(100, 148, 176));
  // The grab is of the whole window, so the panel's centre is mapped into window coordinates
  // first.
  const QPoint middle = panel->mapTo(&window, QPoint(panel->width() / 2, panel->height() / 2));
  EXPECT_NE(shot.pixelColor(middle), QColor(100, 148, 176));

  // Resizing the panel re-centres the picture at once: 333 gives 153 / 2 = 76, 481 gives 150.
  for (int width : {320, 333, 481, 700}) {
    panel->resize(width, 180);
    EXPECT_EQ(image->pos(), QPoint((width - 180) / 2, 0)) << width;
  }
}

TEST_F(AboutWindowTest, SchliessenClosesAndTheModalRunEnds) {
  TAboutWindow window(settings);
  // The click is queued with a zero delay so it runs inside exec's modal loop; exec returns only
  // once the dialog closes.
  QTimer::singleShot(0, &window,
                     [&] { QTest::mouseClick(child<QPushButton>(window, "buttonClose"), Qt::LeftButton); });
  window.exec();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(AboutWindowTest, PositionIsSavedAndRestored) {
  {
    TAboutWindow window(settings);
    window.show();
    window.move(40, 60);
    QTest::mouseClick(child<QPushButton>(window, "buttonClose"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
  }
  const TWindowState stored = settings.RestoreFormState("AboutWindow");
  EXPECT_EQ(stored.Bounds.Left, 40);
  EXPECT_EQ(stored.Bounds.Top, 60);

  TAboutWindow again(settings);
  again.show();
  EXPECT_EQ(again.pos(), QPoint(40, 60));
  // Escape closes as well, and saves too.
  again.move(70, 90);
  QTest::keyClick(&again, Qt::Key_Escape);
  EXPECT_FALSE(again.isVisible());
  EXPECT_EQ(settings.RestoreFormState("AboutWindow").Bounds.Left, 70);
}

TEST_F(AboutWindowTest, StoredSizeDoesNotChangeTheWindowsOwnSize) {
  TWindowState state;
  // A size of 900x50 is stored on purpose: the window takes only the position and keeps its own
  // fixed size, at least the picture's 180 high.
  state.Bounds = {10, 20, 900, 50};
  state.RestoredBounds = state.Bounds;
  settings.SaveFormState("AboutWindow", state);
  TAboutWindow window(settings);
  window.show();
  EXPECT_EQ(window.pos(), QPoint(10, 20));
  EXPECT_NE(window.size(), QSize(900, 50));
  EXPECT_GE(window.height(), 180);
}
