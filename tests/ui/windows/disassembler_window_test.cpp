// The disassembler window over a small machine: it follows the program
// counter, a click in its margin toggles a breakpoint that the settings
// keep, and its field jumps to an address or symbol.
#include "windows/disassembler_window.h"

#include <QLabel>
#include <QLineEdit>

#include "window_test_support.h"
#include "windows/debug_session.h"
#include "windows/disassembly_view.h"

namespace {

struct TDisassemblerFixture : TWindowMachine {
  TDebugSession Session{Cpu, Memory, *Settings};
  TOwnedWindow<TDisassemblerWindow> Window{new TDisassemblerWindow(Cpu, Memory, Session, *Settings)};

  TDisassemblyView& View() const { return *Window->view(); }
  int PcLine() const {
    const auto& lines = View().lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].AtProgramCounter) return int(i);
    return -1;
  }
  void ClickMargin(int line) {
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {},
                      QPoint(View().lineGeometry().MarginWidth / 2, View().lineRect(line).center().y()));
  }
};

TEST(DisassemblerWindow, FollowsTheProgramCounterAfterEachStep) {
  TDisassemblerFixture f;
  // 0000: a run of NOPs, then at 0040 a jump far away to 8000, which loops.
  f.Load(0x0040, {0xC3, 0x00, 0x80});
  f.Load(0x8000, {0x00, 0x18, 0xFD});
  f.Window.Show();
  EXPECT_EQ(f.Window->objectName(), "Disassembler");
  EXPECT_EQ(f.Window->windowTitle(), "Disassembler");
  ASSERT_EQ(f.PcLine(), 0);
  const int visible = f.View().fullLineCount();
  ASSERT_GT(visible, 8);

  // Steps inside the view move the mark, not the view.
  for (int step = 1; step <= 4; ++step) {
    f.Cpu.Step(1);
    f.Window->updateView();
    EXPECT_EQ(f.View().topAddress(), 0x0000);
    EXPECT_EQ(f.PcLine(), step);
  }
  // Leaving the view brings the program counter's line back in, with lines
  // above it.
  while (f.Cpu.Regs.PC != 0x0040) f.Cpu.Step(1);
  f.Window->updateView();
  EXPECT_GT(f.PcLine(), 0);
  EXPECT_LT(f.PcLine(), visible - 1);
  f.Cpu.Step(1);
  f.Window->updateView();
  EXPECT_EQ(f.View().lines()[size_t(f.PcLine())].Address, 0x8000);
  EXPECT_NE(LabelText(*f.Window, "labelStatus").indexOf("PC 8000"), -1)
      << LabelText(*f.Window, "labelStatus").toStdString();
}

TEST(DisassemblerWindow, MarginClickTogglesAStoredBreakpoint) {
  TDisassemblerFixture f;
  f.Load(0x0000, {0x3E, 0x01, 0xCD, 0x00, 0x01, 0x76});  // ld a,1; call 0100; halt
  f.Window.Show();
  int changes = 0;
  QObject::connect(f.Window.get(), &TDisassemblerWindow::breakpointsChanged, [&] { ++changes; });

  f.ClickMargin(1);  // the call at 0002
  ASSERT_EQ(f.Session.Debugger().Breakpoints().size(), 1u);
  const TBreakpoint& b = f.Session.Debugger().Breakpoints()[0];
  EXPECT_EQ(b.Kind, EBreakKind::Execute);
  EXPECT_EQ(b.First, 0x0002u);
  EXPECT_EQ(f.Settings->ReadString("Debugger", "Breakpoints", ""), "exec:0002");
  EXPECT_EQ(changes, 1);
  f.Window->refreshLines();
  EXPECT_EQ(f.View().lines()[1].Breakpoint, EBreakMark::Enabled);

  // A click on the text chooses the cursor line and sets nothing.
  QTest::mouseClick(f.View().viewport(), Qt::LeftButton, {}, f.View().lineRect(2).center());
  EXPECT_EQ(f.Window->cursorAddress(), 0x0005);
  EXPECT_EQ(f.Session.Debugger().Breakpoints().size(), 1u);
  // F2 toggles at the cursor; a second click in the margin removes.
  QTest::keyClick(&f.View(), Qt::Key_F2);
  EXPECT_EQ(f.Session.Debugger().Breakpoints().size(), 2u);
  f.ClickMargin(1);
  ASSERT_EQ(f.Session.Debugger().Breakpoints().size(), 1u);
  EXPECT_EQ(f.Session.Debugger().Breakpoints()[0].First, 0x0005u);
  EXPECT_EQ(f.Settings->ReadString("Debugger", "Breakpoints", ""), "exec:0005");
  EXPECT_EQ(changes, 3);
}

TEST(DisassemblerWindow, JumpsToATypedAddressOrSymbol) {
  TDisassemblerFixture f;
  const std::string symbols = f.Folder.Write("prog.sym", std::string("print 0x1234\nstart 0\n"));
  ASSERT_TRUE(f.Session.LoadSymbolFile(symbols).empty());
  f.Window.Show();
  EXPECT_EQ(f.View().lines()[0].Label, "start:");
  auto* edit = f.Window->findChild<QLineEdit*>("editGoto");
  ASSERT_NE(edit, nullptr);

  for (const auto& [typed, address] : {std::pair{"print", 0x1234}, std::pair{"2000", 0x2000}}) {
    edit->setText(typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(f.Window->cursorAddress(), address) << typed;
    EXPECT_GE(LineOfAddress(f.View().lines(), uint16_t(address)), 0) << typed;
  }
  edit->setText("prnit");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(f.Window->cursorAddress(), 0x2000);
  EXPECT_EQ(LabelText(*f.Window, "labelStatus"), "„prnit“ ist weder eine Adresse noch ein bekanntes Symbol.");

  // Closing stores the frame; the window is resizable, so its size too.
  f.Window->resize(700, 500);
  f.Window.Close();
  EXPECT_EQ(f.Settings->RestoreFormState("Disassembler").Bounds.Width, 700);
}

}  // namespace
