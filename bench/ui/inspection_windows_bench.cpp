// One refresh of each inspection window over 1024 KB of RAM: updateView
// followed by the repaint it causes, as Slow Run and Single Step do it.
// Every iteration changes the machine, so every refresh has new texts to
// show and the memory editor scrolls to a new place each time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "bus/devices.h"
#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "settings/system_settings.h"
#include "windows/cpu_io_register.h"
#include "windows/cpu_register.h"
#include "windows/memory_editor.h"

namespace {

class TSilentTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override {}
  uint8_t KeyAvailable() override { return 0x00; }
  uint8_t ReadKey() override { return 0x00; }
};

struct TBenchMachine {
  TSystemMemory Memory;
  TNoFdc Fdc;
  TSilentTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};
  std::string Folder;
  std::unique_ptr<TSystemSettings> Settings;

  TBenchMachine() {
    Memory.SetRamSize("1024KB");
    Memory.SetRomSize("8KB");
    Memory.SetRomEnabled(true);
    for (size_t i = 0; i < Memory.Ram.size(); ++i) Memory.Ram[i] = uint8_t(i * 7);
    Cpu.Reset();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-bench-XXXXXX").string();
    Folder = mkdtemp(pattern.data()) ? pattern : std::filesystem::temp_directory_path().string();
    Settings = std::make_unique<TSystemSettings>(Folder + "/Kestrel.xml");
  }
  ~TBenchMachine() {
    Settings.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }

  // A new machine state for the next refresh.
  void Change(uint32_t i) {
    Cpu.Regs.AF = uint16_t(i * 0x0101);
    Cpu.Regs.BC = uint16_t(i * 3);
    Cpu.Regs.HL_ = uint16_t(i * 5);
    Cpu.Regs.PC = uint16_t(i * 0x1357);
    Cpu.IFF1 = i & 1;
    Cpu.Io.TMDR[0] = uint16_t(i);
    Cpu.Io.SAR0 = (i * 0x1111) & 0xFFFFF;
    // CBR moves the program counter's page through all of physical memory.
    Cpu.Io.CBR = uint8_t(i * 37);
    Cpu.UpdateMmu();
  }
};

template <class TWindow>
void RunRefresh(benchmark::State& state, TBenchMachine& machine, TWindow& window) {
  window.show();
  QCoreApplication::processEvents();
  uint32_t i = 0;
  for (auto _ : state) {
    machine.Change(++i);
    window.updateView();
    QCoreApplication::processEvents();  // the repaint the refresh asked for
  }
  window.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_CpuRegisterRefresh(benchmark::State& state) {
  TBenchMachine machine;
  auto* window = new TCpuRegister(machine.Cpu, *machine.Settings);
  RunRefresh(state, machine, *window);
}
BENCHMARK(BM_CpuRegisterRefresh)->Unit(benchmark::kMicrosecond);

void BM_CpuIoRegisterRefresh(benchmark::State& state) {
  TBenchMachine machine;
  auto* window = new TCpuIoRegister(machine.Cpu, *machine.Settings);
  RunRefresh(state, machine, *window);
}
BENCHMARK(BM_CpuIoRegisterRefresh)->Unit(benchmark::kMicrosecond);

void BM_MemoryEditorRefresh1024KB(benchmark::State& state) {
  TBenchMachine machine;
  auto* window = new TMemoryEditor(machine.Cpu, machine.Memory, *machine.Settings);
  RunRefresh(state, machine, *window);
}
BENCHMARK(BM_MemoryEditorRefresh1024KB)->Unit(benchmark::kMicrosecond);

}  // namespace
