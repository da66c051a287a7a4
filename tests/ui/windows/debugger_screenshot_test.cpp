// Pictures of the debugger windows with a program stopped in the middle of
// its work, for a person to look at. Runs only when KESTREL_SCREENSHOT_DIR
// names a folder:
//   KESTREL_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a
//     build/tests/ui/kestrel_ui_tests --gtest_filter='DebuggerScreenshots.*'
#include <QDir>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "window_test_support.h"
#include "windows/breakpoint_window.h"
#include "windows/debug_session.h"
#include "windows/disassembler_window.h"
#include "windows/history_window.h"

namespace {

TEST(DebuggerScreenshots, DisassemblerBreakpointsAndHistory) {
  const char* folder = std::getenv("KESTREL_SCREENSHOT_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "KESTREL_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);

  // The PRT0 tick program in the boot ROM, with the names from its link map.
  TWindowMachine m;
  std::ifstream in(std::string(KESTREL_ASM_DIR) + "/prt_tick.bin", std::ios::binary);
  const std::vector<uint8_t> program{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(program.empty());
  std::copy(program.begin(), program.end(), m.Memory.Rom.begin());
  m.Memory.SetRomEnabled(true);
  m.Cpu.Reset();
  TDebugSession session(m.Cpu, m.Memory, *m.Settings);
  session.Debugger().SetHistoryDepth(64);
  EXPECT_TRUE(session.LoadSymbolFile(std::string(KESTREL_ASM_DIR) + "/prt_tick.map").empty());
  m.Cpu.Step(60000);
  session.ToggleBreakpoint(m.Cpu.Regs.PC);
  TBreakpoint watch;
  watch.Kind = EBreakKind::Io;
  watch.First = 0x0C;
  watch.Last = 0x0F;
  watch.Access = AccessWrite;
  session.Debugger().Add(watch);
  session.Debugger().SetEnabled(session.Debugger().Add(TBreakpoint{}), false);
  m.Cpu.Step(8);

  TOwnedWindow<TDisassemblerWindow> code(new TDisassemblerWindow(m.Cpu, m.Memory, session, *m.Settings));
  TOwnedWindow<TBreakpointWindow> list(new TBreakpointWindow(session, *m.Settings));
  TOwnedWindow<THistoryWindow> history(new THistoryWindow(session, *m.Settings));
  code.Show();
  list.Show();
  history.Show();
  QCoreApplication::processEvents();
  const QString dir = QString(folder) + "/";
  EXPECT_TRUE(code->grab().save(dir + "disassembler.png"));
  EXPECT_TRUE(list->grab().save(dir + "breakpoints.png"));
  EXPECT_TRUE(history->grab().save(dir + "history.png"));
}

}  // namespace
