// The tools' windows driven offscreen: "CP/M Diskimages erzeugen" and
// "CP/M Dateien kopieren" on their own and from the main window, with the
// run state that makes the second read-only.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTranslator>
#include <fstream>
#include <iterator>
#include <memory>

#include "front_panel/main_window.h"
#include "host/qt_translations.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "tools/cpm_files_window.h"
#include "tools/cpm_image_dialog.h"
#include "tools/cpm_image_tools.h"

namespace {

// Reads a whole file. A file that cannot be opened gives an empty array, so a comparison against
// it fails without stopping the test.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates first, so a reused path holds only the new bytes.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed open returns only from this helper; the calling test keeps running with the failure
  // recorded.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Returns the first entry whose caption contains the text, or -1 when none does, which
// setCurrentIndex takes as no selection.
int FormatIndex(QComboBox* box, const QString& part) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).contains(part)) return i;
  return -1;
}

TEST(CpmImageDialogTest, MakesReplacesAndRefuses) {
  TScratchFolder folder;
  TCpmImageDialog dialog;
  QStringList told;
  bool answer = false;
  // Failures are recorded with a leading "!", so the checks below can tell them from success
  // messages by the first character.
  dialog.setReporter([&told](const QString& text, bool failed) { told << (failed ? "!" : "") + text; });
  // The overwrite question is answered from the shared flag, which the test flips later to go from
  // keeping an existing file to replacing it.
  dialog.setQuestion([&answer](const QString&) { return answer; });
  dialog.show();
  // 360 KB disks do not boot our CP/M: the box is off for them.
  dialog.formatBox()->setCurrentIndex(FormatIndex(dialog.formatBox(), "kestrel-360k"));
  EXPECT_FALSE(dialog.bootableBox()->isEnabled());
  // The name is matched with its parentheses, so only an entry whose caption holds exactly
  // "(kestrel-720k)" is picked.
  dialog.formatBox()->setCurrentIndex(FormatIndex(dialog.formatBox(), "(kestrel-720k)"));
  EXPECT_TRUE(dialog.bootableBox()->isEnabled());
  // After the switch back from 360 KB, the box is enabled and checked again.
  EXPECT_TRUE(dialog.bootableBox()->isChecked());

  // There is no file name yet, so creation fails with exactly one failure report.
  EXPECT_FALSE(dialog.create());
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told.back().startsWith("!Bitte einen Dateinamen"));

  const QString path = QString::fromStdString(folder.File("new.img"));
  dialog.fileEdit()->setText(path);
  // A real click on the button runs the same creation as create() and reports success.
  QTest::mouseClick(dialog.createButton(), Qt::LeftButton);
  EXPECT_TRUE(told.back().contains("erzeugt und geprüft")) << told.back().toStdString();
  const QByteArray made = FileBytes(path);
  // 737280 bytes is 720 × 1024, the full 720 KB image.
  ASSERT_EQ(made.size(), 737280);
  // Bootable was still checked, so the image begins with the built-in system tracks.
  EXPECT_EQ(uint8_t(made[0]), CpmSystemTracks()[0]);

  // An existing file: asked first, kept when the answer is no.
  dialog.formatBox()->setCurrentIndex(FormatIndex(dialog.formatBox(), "kestrel-180k"));
  // The path now exists and the question answers no, so create() fails and the 720 KB file stays
  // byte for byte.
  EXPECT_FALSE(dialog.create());
  EXPECT_EQ(FileBytes(path), made);
  answer = true;
  EXPECT_TRUE(dialog.create());
  // The file is replaced with the 180 KB format: 180 × 1024 = 184320 bytes.
  EXPECT_EQ(FileBytes(path).size(), 184320);
  // A folder that is not there.
  dialog.fileEdit()->setText(QString::fromStdString(folder.File("none/x.img")));
  EXPECT_FALSE(dialog.create());
  // Only the failure marker is checked, not the wording.
  EXPECT_TRUE(told.back().startsWith("!")) << told.back().toStdString();
}

// Qt's own parts of the tools speak German with the program's translations.
TEST(CpmImageDialogTest, QtButtonsSpeakGerman) {
  // The translator goes onto the application before the dialog is built, so the dialog's buttons
  // are created with the German text.
  QTranslator* translator = installQtGermanTexts(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr);
  {
    // The dialog lives in its own block so that it is gone before the translator is deleted below.
    TCpmImageDialog dialog;
    QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The '&' mnemonic marker is removed, so only the visible text is compared.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Close)->text().remove(QChar('&')), "Schließen");
  }
  // Deleting a QTranslator also removes it from the application, so later tests see untranslated
  // Qt texts again.
  delete translator;
}

// Each test gets a fresh scratch folder, settings file and empty 720 KB image. Members are
// destroyed in reverse order, so Window goes before the Settings it was built with.
class CpmFilesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Image = QString::fromStdString(Folder.File("disk.img"));
    for (const TImageKind& kind : ImageKinds()) {
      if (kind.FormatName == "kestrel-720k") {
        // The image is made non-bootable and without replace; the folder is new, so there is
        // nothing to replace.
        ASSERT_EQ(MakeCpmImage(Image.toStdString(), kind, false, false), "");
      }
    }
  }
  // Builds the window on the given host hooks (defaults when none are given), records reports with
  // a "!" on failures, answers every question yes, and opens the image, which must succeed with an
  // empty message.
  void Open(TCpmFilesHost host = {}) {
    Window = std::make_unique<TCpmFilesWindow>(std::move(host), nullptr, Settings);
    Window->Report = [this](const QString& text, bool failed) { Told << (failed ? "!" : "") + text; };
    Window->Ask = [](const QString&) { return true; };
    Window->show();
    ASSERT_EQ(Window->openFile(Image), "");
  }
  // Sorted, so the checks do not depend on the table's row order.
  QStringList Names() const {
    QStringList names;
    for (int row = 0; row < Window->table()->rowCount(); ++row)
      names << Window->table()->item(row, 0)->text();
    names.sort();
    return names;
  }
  // Returns -1 when the name is not listed.
  int Row(const QString& name) const {
    for (int row = 0; row < Window->table()->rowCount(); ++row)
      if (Window->table()->item(row, 0)->text() == name) return row;
    return -1;
  }
  // Selects the whole row and replaces any earlier selection, since save, rename and delete act on
  // the selection.
  void Select(const QString& name) {
    QTableWidget* table = Window->table();
    table->selectionModel()->select(table->model()->index(Row(name), 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Writes a host file into the scratch folder and returns its path for addFiles.
  QString Host(const char* name, const QByteArray& bytes) {
    const QString path = QString::fromStdString(Folder.File(name));
    WriteFile(path, bytes);
    return path;
  }

  TScratchFolder Folder;
  TSystemSettings Settings{Folder.File("Kestrel.xml")};
  QString Image;
  std::unique_ptr<TCpmFilesWindow> Window;
  QStringList Told;
};

TEST_F(CpmFilesWindowTest, AddSaveRenameDeleteAndAttributes) {
  Open();
  EXPECT_TRUE(Window->spaceLabel()->text().startsWith("Frei: "));
  // The text box is on only while HELLO.C is added, so HELLO.C goes in as text and PROG.COM as
  // binary.
  Window->textModeBox()->setChecked(true);
  Window->addFiles({Host("hello.c", "int main() {}\n")});
  Window->textModeBox()->setChecked(false);
  QByteArray program(1000, '\0');
  // Byte i is i × 13 cut to 8 bits, so the data is not uniform and a misplaced byte shows.
  for (int i = 0; i < program.size(); ++i) program[i] = char(i * 13);
  Window->addFiles({Host("PROG.COM", program)});
  EXPECT_TRUE(Told.isEmpty()) << Told.join("\n").toStdString();
  EXPECT_EQ(Names(), QStringList({"HELLO.C", "PROG.COM"}));
  // The size column holds a number, not formatted text, and it equals the host file's 1000 bytes.
  EXPECT_EQ(
      Window->table()->item(Row("PROG.COM"), TCpmFilesWindow::ColumnSize)->data(Qt::DisplayRole).toLongLong(),
      1000);

  // Out again: the program byte for byte (whole records), the text as it went in.
  Select("PROG.COM");
  const QString saved = QString::fromStdString(Folder.File("out.com"));
  QString offered;
  // Stands in for the save dialog. It records the suggested name and always answers the same path,
  // so the second save overwrites the first.
  Window->ChooseSaveFile = [&saved, &offered](const QString& suggested) {
    offered = suggested;
    return saved;
  };
  Window->saveSelected();
  EXPECT_EQ(offered, "PROG.COM");
  EXPECT_EQ(FileBytes(saved), program);
  Select("HELLO.C");
  Window->textModeBox()->setChecked(true);
  // Saved in text mode, HELLO.C comes back exactly as it was added.
  Window->saveSelected();
  EXPECT_EQ(FileBytes(saved), QByteArray("int main() {}\n"));

  // A name CP/M cannot hold: refused with the reason, nothing added.
  Window->addFiles({Host("two words.txt", "x"), Host("OK.TXT", "y")});
  // The batch also held a valid OK.TXT, yet the whole batch was refused, as the unchanged list
  // below shows.
  ASSERT_FALSE(Told.isEmpty());
  EXPECT_TRUE(Told.back().contains("Leerzeichen")) << Told.back().toStdString();
  EXPECT_TRUE(Told.back().contains("Nichts wurde hinzugefügt"));
  EXPECT_EQ(Names(), QStringList({"HELLO.C", "PROG.COM"}));
  // With upper-casing off, a lower-case host name is refused instead of being turned into
  // LOWER.TXT.
  Window->upperCaseBox()->setChecked(false);
  Window->addFiles({Host("lower.txt", "x")});
  EXPECT_TRUE(Told.back().contains("Großbuchstaben")) << Told.back().toStdString();
  // Cleared so that back() below can only be a message from the renames.
  Told.clear();

  Select("HELLO.C");
  Window->AskNewName = [](const QString&) { return QString("MAIN.C"); };
  Window->renameSelected();
  EXPECT_EQ(Names(), QStringList({"MAIN.C", "PROG.COM"}));
  // A name with "?" is refused, and the list keeps MAIN.C.
  Window->AskNewName = [](const QString&) { return QString("main?.c"); };
  Select("MAIN.C");
  Window->renameSelected();
  EXPECT_TRUE(Told.back().startsWith("!")) << Told.back().toStdString();
  EXPECT_EQ(Names(), QStringList({"MAIN.C", "PROG.COM"}));

  // Attributes through the list's boxes.
  Window->table()->item(Row("PROG.COM"), TCpmFilesWindow::ColumnReadOnly)->setCheckState(Qt::Checked);
  // Ticking the box writes the attribute to the image: the model's user 0 list shows it on
  // PROG.COM, its second entry.
  EXPECT_EQ(Window->table()->item(Row("PROG.COM"), TCpmFilesWindow::ColumnReadOnly)->checkState(),
            Qt::Checked);
  EXPECT_TRUE(Window->files().Files(0)[1].Attributes.ReadOnly);
  Told.clear();
  Select("PROG.COM");
  Window->deleteSelected();
  // The R/O file is refused with a message naming the attribute and stays listed.
  EXPECT_TRUE(Told.back().contains("R/O")) << Told.back().toStdString();
  EXPECT_EQ(Names(), QStringList({"MAIN.C", "PROG.COM"}));
  Select("MAIN.C");
  Window->deleteSelected();
  EXPECT_EQ(Names(), QStringList({"PROG.COM"}));

  // Another user area is another list.
  Window->userBox()->setValue(5);
  // Switching the user box lists only user 5's files, of which there are none yet.
  EXPECT_TRUE(Names().isEmpty());
  // Added files go to the user area shown at that moment.
  Window->addFiles({Host("FIVE.TXT", "5")});
  EXPECT_EQ(Names(), QStringList({"FIVE.TXT"}));
  Window->userBox()->setValue(0);
  EXPECT_EQ(Names(), QStringList({"PROG.COM"}));
}

TEST_F(CpmFilesWindowTest, OnlyReadsWhileTheMachineRunsWithTheImage) {
  bool running = true;
  TCpmFilesHost host;
  // The refusal reads the flag through the reference on every call, so flipping running changes
  // the answer without reopening.
  host.WriteRefusal = [&running](const std::string&) {
    return running ? std::string("Die Emulation läuft: CP/M hält das Verzeichnis im Speicher.")
                   : std::string();
  };
  // Claims that every path is in a drive.
  host.InDrive = [](const std::string&) { return true; };
  Open(host);
  const QByteArray before = FileBytes(Image);
  EXPECT_TRUE(Window->stateLabel()->text().contains("im Speicher"));
  EXPECT_FALSE(Window->addButton()->isEnabled());
  // Calling addFiles directly, past the disabled button, is still refused, and the image bytes
  // stay as they were.
  Window->addFiles({Host("NEW.TXT", "x")});
  EXPECT_TRUE(Told.back().contains("im Speicher"));
  EXPECT_EQ(FileBytes(Image), before);
  running = false;
  // The window asks the host again only on refresh; without it the button would stay disabled.
  Window->refresh();
  EXPECT_TRUE(Window->addButton()->isEnabled());
  EXPECT_TRUE(Window->stateLabel()->text().contains("Warmstart (Ctrl-C bei A>)"));
  Window->addFiles({Host("NEW.TXT", "x")});
  EXPECT_EQ(Names(), QStringList({"NEW.TXT"}));
  // The warm start hint stays after a successful change.
  EXPECT_TRUE(Window->stateLabel()->text().contains("Warmstart"))
      << Window->stateLabel()->text().toStdString();
}

TEST(CpmToolsMainWindowTest, MenuAndTheDrivesImage) {
  TScratchFolder folder;
  TSystemSettings settings(folder.File("Kestrel.xml"));
  const std::string image = folder.File("a.img");
  for (const TImageKind& kind : ImageKinds()) {
    if (kind.FormatName == "kestrel-720k") {
      ASSERT_EQ(MakeCpmImage(image, kind, false, false), "");
    }
  }
  // Builds the full main window on the scratch settings and waits until it is shown, so its menus
  // and actions exist.
  auto window = std::make_unique<TMainWindow>(settings);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QMenu* tools = nullptr;
  for (QAction* entry : window->menuBar()->actions())
    if (entry->text() == "Werkzeuge") tools = entry->menu();
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->menuAction()->isVisible());
  EXPECT_TRUE(tools->menuAction()->isEnabled());
  QStringList entries;
  for (QAction* entry : tools->actions()) entries << entry->text();
  EXPECT_EQ(entries, QStringList({"CP/M Diskimages erzeugen", "CP/M Dateien kopieren"}));

  // Attaches the 720 KB image to drive 0, so the files window offers it as its first source.
  ASSERT_EQ(window->machine()->Fdc().SetImageFile(0, image), TSystemFdc::TImageResult::Attached);
  window->findChild<QAction*>("actionCpmFiles")->trigger();
  TCpmFilesWindow* files = window->cpmFilesWindow();
  ASSERT_NE(files, nullptr);
  // From here on, any failure report fails the test.
  files->Report = [](const QString& text, bool failed) { EXPECT_FALSE(failed) << text.toStdString(); };
  ASSERT_GE(files->sourceBox()->count(), 1);
  EXPECT_TRUE(files->sourceBox()->itemText(0).startsWith("Laufwerk 0: "))
      << files->sourceBox()->itemText(0).toStdString();
  // The first source's path is the drive's image file.
  EXPECT_EQ(files->files().Source().Path, image);

  // Run: only reading.
  window->findChild<QAction*>("actionRun")->trigger();
  // After Run the window must be refreshed to see the new state, which makes it read-only.
  files->refresh();
  EXPECT_FALSE(files->addButton()->isEnabled());
  EXPECT_TRUE(files->stateLabel()->text().contains("im Speicher"))
      << files->stateLabel()->text().toStdString();
  window->findChild<QAction*>("actionStop")->trigger();
  files->refresh();
  ASSERT_TRUE(files->addButton()->isEnabled());
  // Stopped: the drive lends its image for the change and has it back.
  const QString note = QString::fromStdString(folder.File("NOTE.TXT"));
  WriteFile(note, "note\n");
  // Adding while stopped goes through the drive lending its image; afterwards the drive still
  // holds the same image and is not write-protected.
  files->addFiles({note});
  EXPECT_EQ(files->table()->rowCount(), 1);
  EXPECT_EQ(window->machine()->Fdc().Drive(0).ImageName, image);
  EXPECT_FALSE(window->machine()->Fdc().Drive(0).WriteProtected);
  // Destroys the main window while the settings and scratch folder it uses still exist.
  window.reset();
}

}  // namespace
