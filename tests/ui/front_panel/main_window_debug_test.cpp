// The front panel's debugger: its windows and keys, a breakpoint set by a
// click that stops Run, Step Over across a call, breakpoints and the symbol
// file kept in "Kestrel.xml", and Intel HEX files loaded or refused.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "front_panel/main_window.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "windows/breakpoint_window.h"
#include "windows/debug_session.h"
#include "windows/disassembler_window.h"
#include "windows/disassembly_view.h"
#include "windows/history_window.h"

namespace {

class MainWindowDebugTest : public ::testing::Test {
 protected:
  TScratchFolder Folder;
  std::unique_ptr<TSystemSettings> Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
  std::unique_ptr<TMainWindow> Window;
  QStringList Errors;

  void Open() {
    Window = std::make_unique<TMainWindow>(*Settings);
    Window->setErrorReporter([this](const QString& message) { Errors << message; });
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    ASSERT_NE(Window->machine(), nullptr);
  }
  // Closes the program as the user would; the settings file is written.
  void Close() {
    Window->close();
    Window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settings.reset();
    Settings = std::make_unique<TSystemSettings>(Folder.File("Kestrel.xml"));
  }
  void TearDown() override {
    Window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QAction* Action(const char* name) const {
    auto* action = Window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  TMachine& Machine() const { return *Window->machine(); }
  TZ180Cpu& Cpu() const { return Machine().Cpu(); }
  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Machine().Memory().WriteByte(at++, b);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Window.get(), key, modifiers);
  }
  // 0000 ld sp,0xF000; 0003 call 0x0010; 0006 inc b; 0007 jr 0x0006
  // 0010 ld a,0x42; 0012 ret
  void LoadCallProgram() {
    Load(0x0000, {0x31, 0x00, 0xF0, 0xCD, 0x10, 0x00, 0x04, 0x18, 0xFD});
    Load(0x0010, {0x3E, 0x42, 0xC9});
  }
  // Run, Step Over and the like stop by themselves within a few slices.
  bool WaitForStop() const {
    return QTest::qWaitFor([this] { return Window->runMode() == TMainWindow::TRunMode::Stopped; }, 3000);
  }
  TDisassemblyView& View() const { return *Window->disassemblerWindow()->view(); }
  void ClickMarginAt(uint16_t address) {
    const int line = LineOfAddress(View().lines(), address);
    ASSERT_GE(line, 0) << address;
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {},
                      QPoint(View().lineGeometry().MarginWidth / 2, View().lineRect(line).center().y()));
  }
};

TEST_F(MainWindowDebugTest, WindowsCommandsAndKeys) {
  Open();
  EXPECT_FALSE(Action("actionRunToCursor")->isEnabled());
  Key(Qt::Key_F6);
  ASSERT_NE(Window->disassemblerWindow(), nullptr);
  EXPECT_TRUE(Window->disassemblerWindow()->isVisible());
  EXPECT_TRUE(Action("actionRunToCursor")->isEnabled());
  Key(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
  Key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_NE(Window->breakpointWindow(), nullptr);
  ASSERT_NE(Window->historyWindow(), nullptr);
  // None of these keys typed anything into the terminal.
  EXPECT_EQ(Machine().Terminal().QueuedKeyCount(), 0u);

  // Stepping refreshes them with the other viewers.
  Key(Qt::Key_F7);
  EXPECT_EQ(View().lines()[size_t(LineOfAddress(View().lines(), 1))].AtProgramCounter, true);

  Key(Qt::Key_F6);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Window->disassemblerWindow(), nullptr);
  EXPECT_FALSE(Action("actionRunToCursor")->isEnabled());

  // The HEX loader is locked while the machine runs, like the binary one.
  Action("actionRun")->trigger();
  EXPECT_FALSE(Action("actionLoadHexToRam")->isEnabled());
  EXPECT_TRUE(Action("actionLoadSymbolFile")->isEnabled());
  Action("actionStop")->trigger();
  EXPECT_TRUE(Action("actionLoadHexToRam")->isEnabled());

  // Closing the program closes them and keeps their frames.
  Close();
  EXPECT_GT(Settings->RestoreFormState("Breakpoints").Bounds.Width, 0);
  EXPECT_GT(Settings->RestoreFormState("History").Bounds.Width, 0);
}

TEST_F(MainWindowDebugTest, BreakpointSetByAClickStopsRunThere) {
  Open();
  LoadCallProgram();
  Key(Qt::Key_F6);
  ClickMarginAt(0x0010);
  ASSERT_EQ(Window->debugSession()->Debugger().Breakpoints().size(), 1u);

  Key(Qt::Key_F9);
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(Cpu().Regs.PC, 0x0010);
  EXPECT_NE(Cpu().Regs.AF >> 8, 0x42);  // stopped before the instruction ran
  EXPECT_TRUE(Window->debugStatusText().contains("Haltepunkt")) << Window->debugStatusText().toStdString();
  EXPECT_TRUE(Action("actionLoadHexToRam")->isEnabled());
  // The window was refreshed: the program counter's line is the breakpoint's.
  const int line = LineOfAddress(View().lines(), 0x0010);
  ASSERT_GE(line, 0);
  EXPECT_TRUE(View().lines()[size_t(line)].AtProgramCounter);

  // Run again goes on from the breakpoint, round the loop, without stopping
  // there again (it is not reached again).
  Key(Qt::Key_F9);
  QTest::qWait(20);
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Run);
  EXPECT_EQ(Window->debugStatusText(), "");
  Key(Qt::Key_F5);
}

// "Halt ab Treffer" edited in the list (F2 anywhere on the row, or a double
// click on the cell) changes the breakpoint Run stops at and is kept.
TEST_F(MainWindowDebugTest, StopAtHitEditedInTheList) {
  Open();
  LoadCallProgram();
  Window->debugSession()->ToggleBreakpoint(0x0006);  // inc b, round the loop
  Key(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
  auto* table = Window->breakpointWindow()->findChild<QTableWidget*>("tableBreakpoints");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, TBreakpointWindow::ColumnStopAt)->text(), "jeder");
  // Set the value in the spin box the cell opens, then confirm with Return.
  auto commit = [&](int value) {
    auto* editor = table->findChild<QSpinBox*>("spinEditStopAt");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->setValue(value);
    QTest::keyClick(editor, Qt::Key_Return);
    // The item view commits a confirmed editor from its event queue.
    QCoreApplication::processEvents();
  };

  table->setCurrentCell(0, TBreakpointWindow::ColumnWhere);
  QTest::keyClick(table, Qt::Key_F2);
  commit(5);
  EXPECT_EQ(Window->debugSession()->Debugger().Breakpoints()[0].StopAtHit, 5u);
  EXPECT_EQ(table->item(0, TBreakpointWindow::ColumnStopAt)->text(), "5");
  EXPECT_EQ(table->item(0, TBreakpointWindow::ColumnWhere)->text(), "0006");  // nothing else edited

  // Run passes the breakpoint four times and stops at the fifth hit, before
  // the fifth inc b.
  Key(Qt::Key_F9);
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(Cpu().Regs.PC, 0x0006);
  EXPECT_EQ(Cpu().Regs.BC >> 8, 4);
  EXPECT_EQ(table->item(0, TBreakpointWindow::ColumnHits)->text(), "5");

  Close();
  Open();
  ASSERT_EQ(Window->debugSession()->Debugger().Breakpoints().size(), 1u);
  EXPECT_EQ(Window->debugSession()->Debugger().Breakpoints()[0].StopAtHit, 5u);

  Key(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
  table = Window->breakpointWindow()->findChild<QTableWidget*>("tableBreakpoints");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window->breakpointWindow()));
  const QRect cell = table->visualItemRect(table->item(0, TBreakpointWindow::ColumnStopAt));
  // A double click as the window system delivers it: a click, then the double click.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cell.center());
  commit(1);
  EXPECT_EQ(Window->debugSession()->Debugger().Breakpoints()[0].StopAtHit, 1u);
  EXPECT_EQ(table->item(0, TBreakpointWindow::ColumnStopAt)->text(), "jeder");
  EXPECT_EQ(Settings->ReadString("Debugger", "Breakpoints", "?"), "exec:0006");
}

TEST_F(MainWindowDebugTest, StepOverStepsOverACallAndStepOutReturns) {
  Open();
  LoadCallProgram();
  Key(Qt::Key_F7);  // ld sp
  ASSERT_EQ(Cpu().Regs.PC, 0x0003);
  Key(Qt::Key_F7, Qt::ShiftModifier);
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(Cpu().Regs.PC, 0x0006);
  EXPECT_EQ(Cpu().Regs.AF >> 8, 0x42);  // the routine ran
  EXPECT_EQ(Cpu().Regs.SP, 0xF000);

  // Into the routine by single steps, then out of it.
  Cpu().Regs.PC = 0x0003;
  Key(Qt::Key_F7);
  ASSERT_EQ(Cpu().Regs.PC, 0x0010);
  Key(Qt::Key_F8, Qt::ShiftModifier);
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(Cpu().Regs.PC, 0x0006);

  // Run to the cursor's line.
  Key(Qt::Key_F6);
  View().setCursorAddress(0x0007);
  Key(Qt::Key_F4);
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(Cpu().Regs.PC, 0x0007);
}

TEST_F(MainWindowDebugTest, BreakpointsAndTheSymbolFileSurviveARestart) {
  const std::string symbols = Folder.Write("prog.sym", std::string("start 0\nsub 0x0010\nbad line here\n"));
  Open();
  Window->setSymbolFileChooser([&] { return QString::fromStdString(symbols); });
  Action("actionLoadSymbolFile")->trigger();
  // The unreadable line is listed; the good names are taken.
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("Zeile 3")) << Errors[0].toStdString();
  EXPECT_EQ(Window->debugSession()->Symbols().Find("sub"), 0x0010u);
  Window->debugSession()->ToggleBreakpoint(0x0010);
  TBreakpoint watch;
  watch.Kind = EBreakKind::Memory;
  watch.First = 0xC000;
  watch.Last = 0xC0FF;
  watch.Access = AccessWrite;
  Window->debugSession()->Debugger().Add(watch);
  Window->debugSession()->StoreBreakpoints();
  Close();

  Open();
  EXPECT_TRUE(Errors.size() == 1) << Errors.join("\n").toStdString();
  const std::vector<TBreakpoint>& list = Window->debugSession()->Debugger().Breakpoints();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Kind, EBreakKind::Execute);
  EXPECT_EQ(list[0].First, 0x0010u);
  EXPECT_EQ(list[1].Kind, EBreakKind::Memory);
  EXPECT_EQ(list[1].Access, AccessWrite);
  EXPECT_EQ(Window->debugSession()->Symbols().Find("sub"), 0x0010u);
  // The list shows them, by name where there is one.
  Key(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
  auto* table = Window->breakpointWindow()->findChild<QTableWidget*>("tableBreakpoints");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, TBreakpointWindow::ColumnWhere)->text(), "0010 sub");
  Close();

  // A damaged entry is passed over, a symbol file gone is only noted in the
  // status bar.
  Settings->WriteString("Debugger", "Breakpoints", "exec:0010;exec:nowhere");
  std::filesystem::remove(symbols);
  Open();
  EXPECT_EQ(Errors.size(), 1);
  EXPECT_EQ(Window->debugSession()->Debugger().Breakpoints().size(), 1u);
  EXPECT_TRUE(Window->debugStatusText().contains("nicht lesbar")) << Window->debugStatusText().toStdString();
  EXPECT_TRUE(Window->debugStatusText().contains("nicht gefunden"))
      << Window->debugStatusText().toStdString();
  EXPECT_EQ(Settings->ReadString("Debugger", "SymbolFile", ""), symbols);
}

TEST_F(MainWindowDebugTest, ASecondSymbolFileAddsAndSymboleEntfernenClears) {
  const std::string first = Folder.Write("a.sym", std::string("start 0\n"));
  const std::string second = Folder.Write("b.sym", std::string("sub 0x0010\n"));
  Open();
  QString chosen;
  Window->setSymbolFileChooser([&] { return chosen; });
  for (const std::string& file : {first, second}) {
    chosen = QString::fromStdString(file);
    Action("actionLoadSymbolFile")->trigger();
  }
  EXPECT_EQ(Window->debugSession()->Symbols().Find("start"), 0x0000u);
  EXPECT_EQ(Window->debugSession()->Symbols().Find("sub"), 0x0010u);
  Key(Qt::Key_F6);
  EXPECT_GE(LineOfAddress(View().lines(), 0x0000), 1);  // under its label line

  // In the file menu, after the loaders.
  QAction* clear = Action("actionClearSymbols");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->text(), "Symbole entfernen");
  EXPECT_TRUE(Window->menuBar()->actions().first()->menu()->actions().contains(clear));
  clear->trigger();
  EXPECT_TRUE(Window->debugSession()->Symbols().Empty());
  EXPECT_EQ(LineOfAddress(View().lines(), 0x0000), 0);  // no label line any more
  Close();
  EXPECT_EQ(Settings->ReadString("Debugger", "SymbolFile", "?"), "");
  EXPECT_EQ(Settings->ReadString("Debugger", "SymbolFile2", "?"), "");
  Open();
  EXPECT_TRUE(Window->debugSession()->Symbols().Empty());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(MainWindowDebugTest, HexStartAddressAndPcHierherSetzen) {
  const std::string rom = Folder.Write("boot.rom", std::vector<uint8_t>{0x18, 0xFE});
  Settings->WriteString("Memory", "RomImageFile", rom);
  // 8100: ld a,1; ld b,2; 8104: jr 8104 — started by a 32-bit linear (05) or a
  // CS:IP (03) record at 0800:0100, or by one beyond 64 KB (no PC).
  const std::string linear =
      Folder.Write("linear.hex", ":068100003E01060218FE1C\n:040000050000810076\n:00000001FF\n");
  const std::string segment =
      Folder.Write("segment.hex", ":068100003E01060218FE1C\n:0400000308000100F0\n:00000001FF\n");
  const std::string beyond =
      Folder.Write("beyond.hex", ":068100003E01060218FE1C\n:04000005000123458E\n:00000001FF\n");
  Open();
  QString chosen;
  Window->setHexFileChooser([&] { return chosen; });
  for (const std::string& file : {linear, segment}) {
    SCOPED_TRACE(file);
    Cpu().Regs.PC = 0x0000;
    chosen = QString::fromStdString(file);
    Action("actionLoadHexToRam")->trigger();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    EXPECT_EQ(Cpu().Regs.PC, 0x8100);
    EXPECT_FALSE(Machine().Memory().RomEnabled());
    EXPECT_TRUE(Window->debugStatusText().contains("Boot-ROM aus"))
        << Window->debugStatusText().toStdString();
    EXPECT_TRUE(Window->debugStatusText().contains("Startadresse 8100"))
        << Window->debugStatusText().toStdString();
  }
  Cpu().Regs.PC = 0x0123;
  chosen = QString::fromStdString(beyond);
  Action("actionLoadHexToRam")->trigger();
  EXPECT_EQ(Cpu().Regs.PC, 0x0123);
  EXPECT_TRUE(Window->debugStatusText().contains("12345")) << Window->debugStatusText().toStdString();

  // The disassembler sets PC at its cursor line, from the button's action...
  Key(Qt::Key_F6);
  TDisassemblerWindow& window = *Window->disassemblerWindow();
  View().showAddress(0x8100);
  View().setCursorAddress(0x8102);
  window.setProgramCounterAction()->trigger();
  EXPECT_EQ(Cpu().Regs.PC, 0x8102);
  EXPECT_EQ(Window->debugStatusText(), "PC auf 8102 gesetzt.");
  EXPECT_TRUE(View().lines()[size_t(LineOfAddress(View().lines(), 0x8102))].AtProgramCounter);
  // ...and from the context menu of a line, also while the machine runs
  // (it stops first) and while it is halted.
  Load(0x8110, {0x76});  // halt
  Cpu().Regs.PC = 0x8110;
  Action("actionRun")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Cpu().Halted; }, 3000));
  const int line = LineOfAddress(View().lines(), 0x8100);
  ASSERT_GE(line, 0);
  const QPoint at = View().lineRect(line).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, View().viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(View().viewport(), &event);
  QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().first()->text(), "PC hierher setzen");
  menu->actions().first()->trigger();
  // Closing the window with its menu open takes the menu along.
  Action("actionDisassembler")->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(menu.isNull());
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);
  EXPECT_EQ(Cpu().Regs.PC, 0x8100);
  EXPECT_FALSE(Cpu().Halted);
  Action("actionSingleStep")->trigger();  // the instruction there runs
  EXPECT_EQ(Cpu().Regs.PC, 0x8102);
  EXPECT_EQ(Cpu().Regs.A(), 1);
}

TEST_F(MainWindowDebugTest, IntelHexLoadedOrRefusedWithItsLine) {
  const std::string rom = Folder.Write("boot.rom", std::vector<uint8_t>{0x18, 0xFE});
  Settings->WriteString("Memory", "RomImageFile", rom);
  const std::string good = Folder.Write("good.hex", std::string(":0381000001020376\n:00000001FF\n"));
  const std::string bad =
      Folder.Write("bad.hex", std::string(":020200000A0BE7\n:0381000001020378\n:00000001FF\n"));
  Open();
  ASSERT_TRUE(Machine().Memory().RomEnabled());
  QString chosen;
  Window->setHexFileChooser([&] { return chosen; });

  chosen = QString::fromStdString(bad);
  Action("actionLoadHexToRam")->trigger();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("Zeile 2")) << Errors[0].toStdString();
  EXPECT_TRUE(Errors[0].contains("Prüfsumme")) << Errors[0].toStdString();
  // Nothing loaded, not even the good first record; the ROM stays.
  EXPECT_EQ(Machine().Memory().ReadByte(0x0200), 0x00);
  EXPECT_TRUE(Machine().Memory().RomEnabled());
  EXPECT_TRUE(Window->romAtReset());

  chosen = QString::fromStdString(good);
  Action("actionLoadHexToRam")->trigger();
  EXPECT_EQ(Errors.size(), 1);
  EXPECT_EQ(Machine().Memory().ReadByte(0x8100), 0x01);
  EXPECT_EQ(Machine().Memory().ReadByte(0x8102), 0x03);
  EXPECT_FALSE(Machine().Memory().RomEnabled());
  EXPECT_FALSE(Window->romAtReset());
  EXPECT_EQ(Window->runMode(), TMainWindow::TRunMode::Stopped);
  EXPECT_EQ(Cpu().Regs.PC, 0x0000);  // no start address: nothing started
  EXPECT_TRUE(Window->debugStatusText().contains("Boot-ROM aus")) << Window->debugStatusText().toStdString();
  EXPECT_TRUE(Window->debugStatusText().contains("Keine Startadresse"))
      << Window->debugStatusText().toStdString();

  // Cancelling the chooser does nothing.
  chosen.clear();
  Action("actionLoadHexToRam")->trigger();
  EXPECT_EQ(Errors.size(), 1);
}

}  // namespace
