// "Run ohne Bremse": the setting and its menu entry, Run's ticks with it on
// and switched while running, a key echoed while the processor runs flat
// out, and Stop and a breakpoint stopping exactly.

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <memory>

#include "debug/debugger.h"
#include "front_panel/main_window.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "terminal/terminal_view.h"
#include "windows/debug_session.h"

namespace {

class MainWindowFlatOutTest : public ::testing::Test {
 protected:
  TScratchFolder Folder;
  std::unique_ptr<TSystemSettings> Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
  std::unique_ptr<TMainWindow> Window;

  void Open() {
    Window = std::make_unique<TMainWindow>(*Settings);
    Window->setErrorReporter([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    ASSERT_NE(Window->machine(), nullptr);
  }
  // Closes as the user would and reads the written file back.
  void Close() {
    Window->close();
    Window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Settings->Save());
    Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
  }
  void TearDown() override {
    Window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QAction* FlatOut() const { return Window->findChild<QAction*>("actionRunFlatOut"); }
  TZ180Cpu& Cpu() const { return Window->machine()->Cpu(); }
  void Key(Qt::Key key) { QTest::keyClick(Window.get(), key); }
  // Waits for `ticks` more of Run's ticks; their instructions.
  uint64_t InstructionsOverTicks(uint64_t ticks) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->runSliceCount() > 0; }, 2000));
    const uint64_t start = Window->runSliceCount();
    const uint64_t before = Cpu().InstructionCount;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->runSliceCount() >= start + ticks; }, 5000));
    // Whole ticks only: the count is read between them.
    return (Cpu().InstructionCount - before) / (Window->runSliceCount() - start);
  }
};

TEST_F(MainWindowFlatOutTest, SettingIsOffAtFirstStartKeptAndShownInTheMenu) {
  Open();
  ASSERT_NE(FlatOut(), nullptr);
  EXPECT_TRUE(FlatOut()->isCheckable());
  EXPECT_FALSE(FlatOut()->isChecked());
  EXPECT_FALSE(Window->runFlatOut());
  EXPECT_FALSE(FlatOut()->statusTip().isEmpty());
  // Under "Steuerung", right after Run.
  QMenu* control = nullptr;
  for (QAction* menu : Window->menuBar()->actions())
    if (menu->text() == "Steuerung") control = menu->menu();
  ASSERT_NE(control, nullptr);
  const QList<QAction*> entries = control->actions();
  const qsizetype at = entries.indexOf(FlatOut());
  ASSERT_GT(at, 0);
  EXPECT_EQ(entries[at - 1]->objectName(), "actionRun");
  EXPECT_EQ(FlatOut()->text(), "Run ohne Bremse");

  FlatOut()->trigger();
  EXPECT_TRUE(Window->runFlatOut());
  Close();
  EXPECT_TRUE(Settings->ReadBoolean("Emulation", "RunFlatOut", false));
  Open();
  EXPECT_TRUE(FlatOut()->isChecked());
  EXPECT_TRUE(Window->runFlatOut());
  FlatOut()->trigger();
  EXPECT_FALSE(Window->runFlatOut());
  Close();
  EXPECT_FALSE(Settings->ReadBoolean("Emulation", "RunFlatOut", true));
}

TEST_F(MainWindowFlatOutTest, SwitchedWhileRunningRunsMoreThanTheFixedSlicePerTick) {
  Open();
  Window->machine()->Memory().LoadBinaryToRam(KESTREL_ASM_DIR "/spin.bin");
  // A long tick, so that even an instrumented build's processor gets well
  // past the fixed slice in its share.
  Window->flatOutBudget().SetTickPeriod(40'000'000);
  Key(Qt::Key_F9);
  EXPECT_EQ(InstructionsOverTicks(3), TMainWindow::RunSlice);

  // Takes effect at the next tick, without a new Run.
  FlatOut()->trigger();
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
  EXPECT_GT(InstructionsOverTicks(3), 2 * TMainWindow::RunSlice);
  // Off again: the fixed slice, and its pause between slices.
  FlatOut()->trigger();
  InstructionsOverTicks(1);
  EXPECT_EQ(InstructionsOverTicks(3), TMainWindow::RunSlice);
  EXPECT_EQ(Window->runTimer().interval(), TMainWindow::RunInterval);
  Key(Qt::Key_F5);
}

TEST_F(MainWindowFlatOutTest, KeyTypedWhileRunningFlatOutIsEchoedWithinARefresh) {
  Open();
  Window->machine()->Memory().LoadBinaryToRam(KESTREL_ASM_DIR "/echo.bin");
  FlatOut()->trigger();
  Key(Qt::Key_F9);
  // The processor has the thread: the loop is polling the serial channel.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->runSliceCount() >= 3; }, 2000));
  const TSystemTerminal& terminal = Window->machine()->Terminal();
  for (const char typed : {'k', 'x'}) {
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(Window.get(), typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.RowText(1).find(typed) != std::string::npos; },
                                TTerminalView::RefreshInterval))
        << "no echo of " << typed << " after " << clock.elapsed() << " ms";
  }
  EXPECT_EQ(terminal.RowText(1), "kx");
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
  Key(Qt::Key_F5);
}

TEST_F(MainWindowFlatOutTest, StopAndABreakpointStopExactly) {
  Open();
  // 0000 ld bc,0; 0003 inc bc; 0004 jr 0003
  const uint8_t program[] = {0x01, 0x00, 0x00, 0x03, 0x18, 0xFD};
  for (uint16_t at = 0; at < sizeof program; ++at) Window->machine()->Memory().WriteByte(at, program[at]);
  FlatOut()->trigger();

  Key(Qt::Key_F9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->runSliceCount() >= 2; }, 2000));
  Key(Qt::Key_F5);
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);
  EXPECT_FALSE(Window->runTimer().isActive());
  const uint64_t stopped = Cpu().InstructionCount;
  QTest::qWait(30);
  EXPECT_EQ(Cpu().InstructionCount, stopped);

  // Deep inside a tick's Step calls: before the 60000th inc bc.
  Cpu().Reset();
  TDebugger& debugger = Window->debugSession()->Debugger();
  ASSERT_TRUE(Window->debugSession()->ToggleBreakpoint(0x0003));
  ASSERT_TRUE(debugger.SetStopAtHit(debugger.Breakpoints()[0].Id, 60000));
  Key(Qt::Key_F9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->runMode() == TMainWindow::TRunMode::Stopped; }, 5000));
  EXPECT_EQ(Cpu().Regs.PC, 0x0003);
  EXPECT_EQ(Cpu().Regs.BC, 59999);
  EXPECT_TRUE(Window->debugStatusText().contains("Haltepunkt")) << Window->debugStatusText().toStdString();
  EXPECT_FALSE(Window->runTimer().isActive());
}

}  // namespace
