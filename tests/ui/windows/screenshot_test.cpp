// Pictures of the three inspection windows with a program running, for a
// person to look at. Runs only when KESTREL_SCREENSHOT_DIR names a folder:
//   KESTREL_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a
//     build/tests/ui/kestrel_ui_tests --gtest_filter='InspectionScreenshots.*'
#include <QDir>
#include <QLineEdit>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "window_test_support.h"
#include "windows/cpu_io_register.h"
#include "windows/cpu_register.h"
#include "windows/memory_editor.h"
#include "windows/memory_grid.h"

namespace {

TEST(InspectionScreenshots, AllThreeWindowsWithATimerProgramRunning) {
  const char* folder = std::getenv("KESTREL_SCREENSHOT_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "KESTREL_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);

  // The PRT0 tick program in the boot ROM over 1024 KB of RAM.
  TWindowMachine m;
  m.Memory.SetRamSize("1024KB");
  std::ifstream in(std::string(KESTREL_ASM_DIR) + "/prt_tick.bin", std::ios::binary);
  const std::vector<uint8_t> program{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(program.empty());
  std::copy(program.begin(), program.end(), m.Memory.Rom.begin());
  m.Memory.SetRomEnabled(true);
  m.Cpu.Reset();
  m.Cpu.Regs.AF_ = 0xA5C3;
  m.Cpu.Regs.BC_ = 0x00FF;
  m.Cpu.Step(60000);

  TOwnedWindow<TMemoryEditor> memory(new TMemoryEditor(m.Cpu, m.Memory, *m.Settings));
  TOwnedWindow<TCpuRegister> core(new TCpuRegister(m.Cpu, *m.Settings));
  TOwnedWindow<TCpuIoRegister> io(new TCpuIoRegister(m.Cpu, *m.Settings));
  memory.Show();
  core.Show();
  io.Show();
  for (int slowRunStep = 0; slowRunStep < 5; ++slowRunStep) {
    m.Cpu.Step(1);
    memory->updateView();
    core->updateView();
    io->updateView();
  }
  QCoreApplication::processEvents();
  const QString dir = QString(folder) + "/";
  EXPECT_TRUE(memory->grab().save(dir + "memory_editor.png"));
  EXPECT_TRUE(core->grab().save(dir + "cpu_register.png"));
  EXPECT_TRUE(io->grab().save(dir + "cpu_io_register.png"));

  // The byte editor open over a cell two rows below the program counter.
  auto* grid = memory->findChild<TMemoryGrid*>("gridSystemMemory");
  const uint32_t row = memory->programCounterAddress() / 16 + 3;
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(5, row).center());
  QTest::keyClicks(memory->findChild<QLineEdit*>("editMemoryCell"), "e");
  EXPECT_TRUE(memory->grab().save(dir + "memory_editor_editing.png"));
}

}  // namespace
