// The front panel driven as a user would: shortcuts, commands and their
// enabled states, the run timer, start-up from the settings, keys and close.

#include "front_panel/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dialogs/file_name_edit.h"
#include "front_panel/drive_panel.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "windows/memory_editor.h"

namespace {

// Each test builds its own front panel over a settings file in a scratch folder. Construction is
// kept out of SetUp so that a test can first write the settings it wants the window to start from,
// as the stored-ROM and stored-image tests do before calling Open.
class MainWindowTest : public ::testing::Test {
 protected:
  TScratchFolder Folder;
  // Nothing writes this file before a test does, so every test starts from a first start unless it
  // writes settings itself; FirstStartWithoutSettingsFile asserts exactly that.
  std::unique_ptr<TSystemSettings> Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
  std::unique_ptr<TMainWindow> Window;
  QStringList Errors;

  // The window must be exposed and active before the tests send key clicks, or the shortcuts and
  // typed keys would not reach it. The last assertion requires that a machine was built, even from
  // stored settings the machine cannot use.
  void Open() {
    Window = std::make_unique<TMainWindow>(*Settings);
    // Messages are collected instead of shown, so nothing waits on a message box. Tests count them
    // to tell a reported problem (the floppy dialog) from one shown only at the drive and in the
    // status bar (start-up).
    Window->setErrorReporter([this](const QString& message) { Errors << message; });
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    ASSERT_NE(Window->machine(), nullptr);
  }
  // Objects handed to deleteLater are destroyed here while the fixture still exists, not in a
  // later test's event loop.
  void TearDown() override {
    Window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A missing name is reported with the name itself; the null pointer is still returned to the
  // caller.
  QAction* Action(const char* name) const {
    auto* action = Window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  TMachine& Machine() const { return *Window->machine(); }
  // PC is read from a snapshot of the core rather than from the live registers.
  uint16_t PC() const { return Machine().Cpu().GetCoreSnapshot().PC; }
  // Keys go to the main window itself; Ctrl+F5 is Reset, F5 alone is Stop.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Window.get(), key, modifiers);
  }
};

TEST_F(MainWindowTest, ShortcutsDriveTheRunState) {
  Open();
  // RAM is all NOPs: one step moves PC by one.
  Key(Qt::Key_F7);
  // RAM starts as all NOPs, so F7 executes one NOP and PC goes from 0 to 1.
  EXPECT_EQ(PC(), 1);
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);

  Key(Qt::Key_F9);
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
  EXPECT_TRUE(Window->runTimer().isActive());
  EXPECT_EQ(Window->runTimer().interval(), TMainWindow::RunInterval);
  QTest::qWait(30);
  // After 30 ms of Run at least one tick has fired, and each tick executes one slice; 35000
  // matches the per-tick figure in MeasureRunRate's comment.
  EXPECT_GE(Machine().Cpu().InstructionCount, 35000u);

  Key(Qt::Key_F5);
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);
  EXPECT_FALSE(Window->runTimer().isActive());
  const uint64_t stopped = Machine().Cpu().InstructionCount;
  QTest::qWait(20);
  // Stopped means no tick runs any more: the count is unchanged after 20 ms.
  EXPECT_EQ(Machine().Cpu().InstructionCount, stopped);

  Key(Qt::Key_F5, Qt::ControlModifier);
  EXPECT_EQ(PC(), 0);

  Key(Qt::Key_F8);
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::SlowRun);
  EXPECT_TRUE(Window->runTimer().isActive());
  // The interval is 1000 ms divided by the speed: 5 operations per second gives 200 ms.
  EXPECT_EQ(Window->runTimer().interval(), 200);  // the default speed "5 Op/s"
  // In 450 ms at 200 ms per tick, ticks fire at about 200 and 400 ms, so PC should be 2. The range
  // 1 to 3 allows for a timer firing late or for the first tick coming early.
  QTest::qWait(450);
  EXPECT_GE(PC(), 1);
  EXPECT_LE(PC(), 3);
  Key(Qt::Key_F5);
}

TEST_F(MainWindowTest, RunAndSlowRunDisableTheMachineChangingCommands) {
  Open();
  // The commands that change the machine's hardware or memory; they must be disabled in Run and
  // Slow Run and enabled only when stopped.
  const char* const locked[] = {"actionMemorySettings", "actionFloppyDrive", "actionHddDrive",
                                "actionLoadFileToRam"};
  // These stay enabled in every state the steps below pass through.
  const char* const free[] = {
      "actionTerminalSettings", "actionStop",       "actionReset",        "actionRun",
      "actionSlowRun",          "actionSingleStep", "actionMemoryEditor", "actionAbout"};
  auto expectEnabled = [&](bool enabled, const char* after) {
    for (const char* name : locked)
      EXPECT_EQ(Action(name)->isEnabled(), enabled) << name << " after " << after;
    for (const char* name : free) EXPECT_TRUE(Action(name)->isEnabled()) << name << " after " << after;
  };
  expectEnabled(true, "start");
  // Each pair is a command and whether the locked commands are enabled after it. Single Step ends
  // Slow Run, so it unlocks. Run after Slow Run, Slow Run after Run, and Reset during Run all keep
  // the machine running, so they stay locked.
  const std::pair<const char*, bool> steps[] = {
      {"actionRun", false}, {"actionStop", true},     {"actionSlowRun", false}, {"actionSingleStep", true},
      {"actionRun", false}, {"actionSlowRun", false}, {"actionReset", false},   {"actionStop", true}};
  for (const auto& [command, enabled] : steps) {
    Action(command)->trigger();
    expectEnabled(enabled, command);
  }
  // The menus show the same commands; the tools work, so they are shown.
  EXPECT_TRUE(Action("actionHardwareInfo")->isVisible());
  // Without this flag a missing "Werkzeuge" menu would pass the loop's checks without testing
  // anything.
  bool toolsFound = false;
  for (QAction* menu : Window->menuBar()->actions()) {
    if (menu->text() != "Werkzeuge") continue;
    toolsFound = true;
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->isEnabled());
  }
  EXPECT_TRUE(toolsFound);
}

TEST_F(MainWindowTest, SpeedChosenDuringRunSetsRunsPeriodAndIsStored) {
  Open();
  Action("actionRun")->trigger();
  // The Slow Run button's menu holds the four speeds in order; entry 1 is "2 Op/s" and entry 2 the
  // default "5 Op/s" checked at first start.
  QList<QAction*> speeds = Window->slowRunButton()->menu()->actions();
  ASSERT_EQ(speeds.size(), 4);
  EXPECT_EQ(speeds[1]->text(), "2 Op/s");
  speeds[1]->trigger();
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
  EXPECT_TRUE(Window->runTimer().isActive());
  // Choosing a speed during Run switches the timer to that speed's period, 1000 / 2 = 500 ms,
  // while the mode stays Run.
  EXPECT_EQ(Window->runTimer().interval(), 500);
  EXPECT_TRUE(speeds[1]->isChecked());
  EXPECT_FALSE(speeds[2]->isChecked());
  // The stored value is the speed's index in the menu, not operations per second.
  EXPECT_EQ(Settings->ReadInteger("Emulation", "SlowRunSpeed", -1), 1);
  // Run again brings back the 2 ms pause; Slow Run the stored speed.
  Action("actionRun")->trigger();
  // Run restores RunInterval, 2 ms, and Slow Run then takes the stored speed again.
  EXPECT_EQ(Window->runTimer().interval(), 2);
  Action("actionSlowRun")->trigger();
  EXPECT_EQ(Window->runTimer().interval(), 500);
}

TEST_F(MainWindowTest, FirstStartWithoutSettingsFile) {
  ASSERT_FALSE(Folder.Exists("Kestrel.xml"));
  Open();
  EXPECT_EQ(Window->size(), QSize(TMainWindow::FixedWidth, TMainWindow::FixedHeight));
  // Equal minimum and maximum size make the window impossible to resize.
  EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
  EXPECT_EQ(Window->windowTitle(), "Kestrel");
  EXPECT_EQ(Window->objectName(), "MainWindow");
  EXPECT_EQ(Machine().Memory().RamSize(), 64u * 1024);
  EXPECT_EQ(Machine().Memory().RomSize(), 8u * 1024);
  EXPECT_FALSE(Machine().Memory().RomEnabled());
  EXPECT_FALSE(Window->romAtReset());
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);
  EXPECT_FALSE(Window->runTimer().isActive());
  EXPECT_EQ(Window->runTimer().interval(), 200);
  EXPECT_TRUE(Window->slowRunButton()->menu()->actions()[2]->isChecked());
  EXPECT_TRUE(Errors.isEmpty());
  auto* panel0 = Window->findChild<TDrivePanel*>("panelFdd0");
  auto* panel1 = Window->findChild<TDrivePanel*>("panelFdd1");
  ASSERT_TRUE(panel0 && panel1);
  // The picture indices of two empty drives; an image in a drive changes them (21 for drive 1, 20
  // for drive 0 in the tests below).
  EXPECT_EQ(panel0->pictureIndex(), 22);
  EXPECT_EQ(panel1->pictureIndex(), 23);
  // Drive 0 is placed left of drive 1.
  EXPECT_LT(panel0->mapTo(Window.get(), QPoint()).x(), panel1->mapTo(Window.get(), QPoint()).x());
  // Closing writes the window's state.
  Window->close();
  // Closing writes the window's bounds into the settings, so they can be read back without
  // reopening.
  EXPECT_EQ(Settings->RestoreFormState("MainWindow").Bounds.Width, TMainWindow::FixedWidth);
}

TEST_F(MainWindowTest, StoredRomWhoseFileWasDeleted) {
  const std::string rom = Folder.Write("boot.rom", std::vector<uint8_t>{0xC3, 0x00, 0x10});
  Settings->WriteString("Memory", "RomImageFile", rom);
  std::filesystem::remove(rom);
  Open();
  // The default "?" tells an absent key from an emptied one: the window cleared the entry of the
  // deleted ROM file.
  EXPECT_EQ(Settings->ReadString("Memory", "RomImageFile", "?"), "");
  EXPECT_FALSE(Machine().Memory().RomEnabled());
  EXPECT_FALSE(Window->romAtReset());
  Action("actionReset")->trigger();
  EXPECT_FALSE(Machine().Memory().RomEnabled());
  // A missing ROM file is dropped silently; the ROM stays off at start and after Reset.
  EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(MainWindowTest, StoredRomAndImageAreLoaded) {
  // The ROM image is JR $, and the disk image has 737280 bytes, the drive's size of 2 sides × 80
  // tracks × 9 sectors × 512 bytes.
  const std::string rom = Folder.Write("boot.rom", std::vector<uint8_t>{0x18, 0xFE});
  const std::string image = Folder.Write("disk.img", std::string(737280, '\0'));
  Settings->WriteString("Memory", "RomImageFile", rom);
  Settings->WriteString("Fdd1", "ImageFile", image);
  Open();
  EXPECT_TRUE(Machine().Memory().RomEnabled());
  EXPECT_TRUE(Window->romAtReset());
  auto* panel1 = Window->findChild<TDrivePanel*>("panelFdd1");
  EXPECT_EQ(panel1->pictureIndex(), 21);
  EXPECT_EQ(panel1->toolTip().toStdString(), image);
  // Loading a binary into RAM switches the ROM off, also for later resets.
  const std::string program = Folder.Write("prog.bin", std::vector<uint8_t>{0x00, 0x76});
  Window->setBinaryFileChooser([&] { return QString::fromStdString(program); });
  Action("actionLoadFileToRam")->trigger();
  EXPECT_FALSE(Machine().Memory().RomEnabled());
  // The binary is loaded from address 0: its second byte, 0x76, is at address 1.
  EXPECT_EQ(Machine().Memory().ReadByte(1), 0x76);
  Action("actionReset")->trigger();
  EXPECT_FALSE(Machine().Memory().RomEnabled());
  // Loading into RAM also clears the ROM-at-reset choice, so the following Reset leaves the ROM
  // off.
  EXPECT_FALSE(Window->romAtReset());
}

// A read-only image is a write-protected disk, not one the drive refuses.
TEST_F(MainWindowTest, ReadOnlyImageIsTakenAndShownWriteProtected) {
  const std::string image = Folder.Write("locked.img", std::string(737280, '\0'));
  using std::filesystem::perms;
  // Read permission only for owner, group and others makes the image read-only.
  std::filesystem::permissions(image, perms::owner_read | perms::group_read | perms::others_read);
  Settings->WriteString("Fdd1", "ImageFile", image);
  Open();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  auto* panel1 = Window->findChild<TDrivePanel*>("panelFdd1");
  EXPECT_EQ(panel1->pictureIndex(), 21);
  EXPECT_EQ(panel1->toolTip().toStdString(), image + " (schreibgeschützt)");
  // A write-protected file is not a drive problem, so the status bar label stays empty and the
  // setting is kept.
  EXPECT_EQ(Window->findChild<QLabel*>("labelDriveProblems")->text(), "");
  EXPECT_EQ(Settings->ReadString("Fdd1", "ImageFile", ""), image);
}

// An image of another size than the drive's is taken write-protected, and
// the drive and the status bar say why, with both sizes.
TEST_F(MainWindowTest, ImageOfAnotherSizeIsShownWriteProtectedWithBothSizes) {
  // Twice the drive's 737280 bytes, so the sizes differ and the image is taken write-protected.
  const std::string image = Folder.Write("big.img", std::string(1474560, '\0'));
  Settings->WriteString("Fdd0", "ImageFile", image);
  Open();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  auto* panel0 = Window->findChild<TDrivePanel*>("panelFdd0");
  EXPECT_EQ(panel0->pictureIndex(), 20);
  // The expected notice spells out both sizes and the drive's geometry in German number format.
  const QString notice = QString::fromStdString("Disketten Laufwerk 0: „" + image +
                                                "“ ist schreibgeschützt, das Image hat 1.474.560 Bytes, das "
                                                "Laufwerk fasst 737.280 Bytes (2 Seiten × 80 Spuren × 9 "
                                                "Sektoren × 512 Bytes).");
  EXPECT_EQ(panel0->toolTip(), QString::fromStdString(image) + " (schreibgeschützt)\n" + notice);
  auto* status = Window->findChild<QLabel*>("labelDriveProblems");
  EXPECT_EQ(status->toolTip(), notice);
  // The status bar text only has to start with the drive's name; its tooltip carries the whole
  // notice.
  EXPECT_TRUE(status->text().startsWith("Disketten Laufwerk 0: ")) << status->text().toStdString();
  EXPECT_EQ(Settings->ReadString("Fdd0", "ImageFile", ""), image);
}

// A stored image the drive cannot use does not hold up the start with a
// message box: the status bar and the drive's tooltip say it.
TEST_F(MainWindowTest, StoredImageTheDriveCannotUseIsShownAtTheDrive) {
  // A folder exists but cannot be used as an image, so the drive stays empty.
  const std::string folder = Folder.Path().string();  // exists, but is no image
  Settings->WriteString("Fdd1", "ImageFile", folder);
  Open();
  // At start-up the refusal goes to the drive's tooltip and the status bar, not through the error
  // reporter.
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
  auto* panel1 = Window->findChild<TDrivePanel*>("panelFdd1");
  EXPECT_EQ(panel1->pictureIndex(), 23);  // empty
  EXPECT_TRUE(panel1->toolTip().contains("Disketten Laufwerk 1")) << panel1->toolTip().toStdString();
  EXPECT_TRUE(panel1->toolTip().contains(QString::fromStdString(folder)));
  auto* status = Window->findChild<QLabel*>("labelDriveProblems");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->text().contains("Disketten Laufwerk 1")) << status->text().toStdString();
  // Only the refusing drive carries a tooltip.
  EXPECT_EQ(Window->findChild<TDrivePanel*>("panelFdd0")->toolTip(), "");
  // The machine runs as usual.
  Key(Qt::Key_F7);
  EXPECT_EQ(PC(), 1);
}

// An image chosen in the floppy dialog that the drive cannot use leaves the
// old image in the drive, shown as such, and in the settings.
TEST_F(MainWindowTest, ImageTheDriveRefusesInTheDialogKeepsTheOldOne) {
  const std::string good = Folder.Write("disk.img", std::string(737280, '\0'));
  Settings->WriteString("Fdd0", "ImageFile", good);
  Open();
  auto* panel0 = Window->findChild<TDrivePanel*>("panelFdd0");
  auto* status = Window->findChild<QLabel*>("labelDriveProblems");
  // The floppy dialog is modal, so trigger does not return while it is open; the zero timer fires
  // inside the dialog's event loop, fills drive 0's file name and closes the dialog. The captured
  // image reference stays valid because trigger returns only afterwards.
  auto chooseInDialog = [&](const std::string& image) {
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      dialog->findChild<TFileNameEdit*>("editFdd0ImageFile")->setFileName(QString::fromStdString(image));
      dialog->close();
    });
    Action("actionFloppyDrive")->trigger();
  };
  const std::string folder = Folder.Path().string();
  chooseInDialog(folder);
  // In the dialog the refusal is reported once through the error reporter, and drive, settings and
  // panel all keep the old image.
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("Disketten Laufwerk 0")) << Errors[0].toStdString();
  EXPECT_EQ(Machine().Fdc().Drive(0).ImageName, good);
  EXPECT_EQ(Settings->ReadString("Fdd0", "ImageFile", ""), good);
  EXPECT_EQ(panel0->pictureIndex(), 20);
  EXPECT_TRUE(panel0->toolTip().startsWith(QString::fromStdString(good))) << panel0->toolTip().toStdString();
  // The panel's tooltip names the kept image first and mentions the refused path.
  EXPECT_TRUE(panel0->toolTip().contains(QString::fromStdString(folder)));
  EXPECT_TRUE(status->text().contains("Disketten Laufwerk 0"));

  // A usable image ends the problem.
  const std::string other = Folder.Write("other.img", std::string(737280, '\0'));
  chooseInDialog(other);
  // The usable image adds no error, replaces the old one and clears both the tooltip's notice and
  // the status bar.
  EXPECT_EQ(Errors.size(), 1);
  EXPECT_EQ(Machine().Fdc().Drive(0).ImageName, other);
  EXPECT_EQ(Settings->ReadString("Fdd0", "ImageFile", ""), other);
  EXPECT_EQ(panel0->toolTip().toStdString(), other);
  EXPECT_EQ(status->text(), "");
}

TEST_F(MainWindowTest, UnreadableBinaryIsReportedAndTheMachineRunsOn) {
  Open();
  Action("actionRun")->trigger();
  const std::string folder = Folder.Path().string();  // a folder cannot be read as a file
  Window->setBinaryFileChooser([&] { return QString::fromStdString(folder); });
  // The command is locked while running; stopped, the load fails cleanly.
  Action("actionStop")->trigger();
  Action("actionRun")->trigger();
  Action("actionStop")->trigger();
  Action("actionLoadFileToRam")->trigger();
  ASSERT_EQ(Errors.size(), 1);
  // The message names the path that could not be read.
  EXPECT_TRUE(Errors[0].contains(QString::fromStdString(folder))) << Errors[0].toStdString();
  Action("actionRun")->trigger();
  QTest::qWait(20);
  // After the failed load the machine still starts and keeps running for 20 ms.
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
  EXPECT_TRUE(Window->runTimer().isActive());
}

TEST_F(MainWindowTest, ResetDuringRunKeepsRunning) {
  Open();
  // JR $ at 0x0100, reached through NOPs from 0.
  Machine().Memory().WriteByte(0x100, 0x18);
  Machine().Memory().WriteByte(0x101, 0xFE);
  Action("actionRun")->trigger();
  QTest::qWait(30);
  EXPECT_EQ(PC(), 0x100);
  Key(Qt::Key_F5, Qt::ControlModifier);
  // Reset during Run puts PC back at 0 without leaving Run mode or stopping the timer; within 30
  // ms PC is back at the loop at 0x100.
  EXPECT_EQ(PC(), 0);
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
  EXPECT_TRUE(Window->runTimer().isActive());
  QTest::qWait(30);
  EXPECT_EQ(PC(), 0x100);
}

TEST_F(MainWindowTest, ClosingWhileRunningStopsFirst) {
  Open();
  // F10, F11 and F12 open the memory editor and the two register windows, as the assertion below
  // requires.
  Key(Qt::Key_F10);
  Key(Qt::Key_F11);
  Key(Qt::Key_F12);
  ASSERT_TRUE(Window->memoryEditor() && Window->cpuRegister() && Window->cpuIoRegister());
  Action("actionRun")->trigger();
  QTest::qWait(20);
  Window->close();
  EXPECT_FALSE(Window->runTimer().isActive());
  // Closing while running stops the timer first and then releases the machine and every tool
  // window.
  EXPECT_EQ(Window->machine(), nullptr);
  EXPECT_EQ(Window->memoryEditor(), nullptr);
  EXPECT_EQ(Window->cpuRegister(), nullptr);
  EXPECT_EQ(Window->cpuIoRegister(), nullptr);
  // Events still queued find nothing to step.
  QTest::qWait(20);
  // The tool windows' bounds were written while closing, next to the main window's own.
  EXPECT_GT(Settings->RestoreFormState("MemoryEditor").Bounds.Width, 0);
  EXPECT_EQ(Settings->RestoreFormState("MainWindow").Bounds.Width, TMainWindow::FixedWidth);
}

TEST_F(MainWindowTest, KeysReachTheTerminalWhereverTheFocusIs) {
  Open();
  TSystemTerminal& terminal = Machine().Terminal();
  QTest::keyClicks(Window.get(), "ab");
  // Keys typed into the main window are queued in the terminal, one per key.
  EXPECT_EQ(terminal.QueuedKeyCount(), 2u);

  QToolButton* button = Window->slowRunButton();
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  // The button refuses focus by policy, but setFocus forces it, to check that keys sent to a
  // focused button still reach the terminal.
  button->setFocus();
  QTest::keyClicks(button, "cd");
  QTest::keyClick(button, Qt::Key_Space);
  QTest::keyClick(button, Qt::Key_Return);
  // "cd", Space and Return add four more keys to the two already queued.
  EXPECT_EQ(terminal.QueuedKeyCount(), 6u);
  // Space on the focused button did not start Slow Run.
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);
  std::string typed;
  while (terminal.KeyAvailable()) typed += char(terminal.ReadKey());
  // Reading drains the queue; Return arrives as a carriage return.
  EXPECT_EQ(typed, "abcd \r");

  // No tool button can take the focus, so none can swallow Space or Return.
  for (QToolButton* b : Window->findChildren<QToolButton*>()) EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
}

// A menu opened by a click and closed with Escape leaves the menu bar in
// keyboard navigation, where a space or a letter would open a menu and the
// next key choose its item ("Schliessen" would quit). Typed keys belong to
// the terminal.
TEST_F(MainWindowTest, TypingAfterAMenuWasClosedReachesOnlyTheTerminal) {
  Open();
  Action("actionRun")->trigger();
  QMenuBar* bar = Window->menuBar();
  for (const char* menuName : {"Datei", "System", "Steuerung"}) {
    SCOPED_TRACE(menuName);
    QAction* menu = nullptr;
    for (QAction* action : bar->actions())
      if (action->text() == menuName) menu = action;
    ASSERT_NE(menu, nullptr);
    // A click on the menu's title opens its popup, and Escape closes it; this leaves the menu bar
    // in keyboard navigation.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu).center());
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);

    // Keys arrive where the focus is, as the user's would.
    for (const char* keys : {"d 0 3f", " ", "\r", "s"}) {
      // Keys go wherever the focus is now, as the user's keystrokes would, falling back to the
      // window.
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Window.get();
      if (keys[0] == '\r')
        QTest::keyClick(target, Qt::Key_Return);
      else
        QTest::keyClicks(target, keys);
      // Lets any popup the keys might open appear before it is checked for.
      QCoreApplication::processEvents();
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "after " << keys;
    }
    // No active action means the menu bar has left keyboard navigation.
    EXPECT_EQ(bar->activeAction(), nullptr);
    ASSERT_NE(Window->machine(), nullptr);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
    std::string typed;
    while (Machine().Terminal().KeyAvailable()) typed += char(Machine().Terminal().ReadKey());
    // Every key of the four groups reached the terminal in order: "d 0 3f", a space, a carriage
    // return and "s". Draining the queue lets the next menu start from an empty queue.
    EXPECT_EQ(typed, "d 0 3f \rs");
  }
  // A lone Alt does not hand the keys to the menu bar either.
  Key(Qt::Key_Alt);
  // These two keys stay queued; only their effect on the menu bar is checked.
  QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : Window.get(), "d ");
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(bar->activeAction(), nullptr);
  // The shortcuts still work.
  Key(Qt::Key_F5);
  // F5 still stops the machine after all the typing.
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);
}

TEST_F(MainWindowTest, F10OpensClosesAndBringsBackTheMemoryEditor) {
  Open();
  Key(Qt::Key_F10);
  ASSERT_NE(Window->memoryEditor(), nullptr);
  EXPECT_TRUE(Window->memoryEditor()->isVisible());
  // The key works in the editor's own window as well.
  Window->memoryEditor()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window->memoryEditor()));
  // F10 in the editor's own window closes it; after the deferred deletes have run, the editor is
  // either gone or hidden.
  QTest::keyClick(Window->memoryEditor(), Qt::Key_F10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Window->memoryEditor() == nullptr || !Window->memoryEditor()->isVisible());

  Key(Qt::Key_F10);
  ASSERT_NE(Window->memoryEditor(), nullptr);
  // A minimized editor is not closed by F10 but brought back, visible and restored.
  Window->memoryEditor()->showMinimized();
  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  Key(Qt::Key_F10);
  ASSERT_NE(Window->memoryEditor(), nullptr);
  EXPECT_TRUE(Window->memoryEditor()->isVisible());
  EXPECT_FALSE(Window->memoryEditor()->isMinimized());
}

// Run's pace against its ceiling: 35000 steps per (2 ms + the slice's own
// time). Set KESTREL_MEASURE_RUN=1 (best under xvfb-run with
// QT_QPA_PLATFORM=xcb) to print it.
TEST_F(MainWindowTest, MeasureRunRate) {
  // Measuring takes seconds, so the test runs only when the variable is set.
  if (!std::getenv("KESTREL_MEASURE_RUN")) GTEST_SKIP() << "set KESTREL_MEASURE_RUN=1 to measure";
  Open();
  // The spin program keeps the processor executing for the whole measurement.
  Machine().Memory().LoadBinaryToRam(KESTREL_ASM_DIR "/spin.bin");
  TZ180Cpu& cpu = Machine().Cpu();

  QElapsedTimer clock;
  Machine().Terminal().Write("Kestrel run rate measurement\r\n");
  Action("actionRun")->trigger();
  // A plain event loop, as the program runs (QTest::qWait naps between its
  // rounds of events).
  auto runEventLoop = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  };
  // The first 200 ms are not measured, so start-up work does not count.
  runEventLoop(200);
  const uint64_t before = cpu.InstructionCount;
  const uint64_t slicesBefore = Window->runSliceCount();
  const int64_t sliceNsBefore = Window->runSliceNanoseconds();
  clock.start();
  runEventLoop(4000);
  const uint64_t executed = cpu.InstructionCount - before;
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  Action("actionStop")->trigger();
  // The slices' own time, measured inside the handler during this run.
  const uint64_t slices = Window->runSliceCount() - slicesBefore;
  // Average time of one slice, from the window's own accumulated nanoseconds over the slices run
  // during the measurement.
  const double sliceMs = double(Window->runSliceNanoseconds() - sliceNsBefore) / 1e6 / double(slices);
  // The ceiling is one slice per tick period. Example: with RunSlice 35000, RunInterval 2 ms and a
  // 1.5 ms slice, 35000 / 0.0035 s = 10,000,000 instructions per second.
  const double ceiling = TMainWindow::RunSlice / ((TMainWindow::RunInterval + sliceMs) / 1000.0);
  const double rate = double(executed) / seconds;
  std::printf("Run: %.0f instructions/s over %.2f s; slice %.3f ms; ceiling %.0f/s; %.1f %% of it\n", rate,
              seconds, sliceMs, ceiling, 100.0 * rate / ceiling);
  // The percentage is stored as an integer property of the test's result.
  RecordProperty("RunRatePercent", int(100.0 * rate / ceiling));
}

}  // namespace
