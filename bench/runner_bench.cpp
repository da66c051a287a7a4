// kestrel-run's speed on a whole program: the workload loop many times over,
// with serial channel 0's receiver and transmitter on (no interrupts), from
// a RAM image file to its final DI; HALT, run the way kestrel-run runs it
// (RunMachine with --ram and --until-halt, output to /dev/null). Beside it
// the same image driven by Step(35000), as the desktop program's run timer
// does, and the z80ex peer on the same bytes. The argument is CNTLB0: 0x00
// (160 clocks a bit) or 0x07 (a bit time every clock, the serial channel's
// heaviest setting).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bus/devices.h"
#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "runner.h"
#include "workload.h"

namespace {

constexpr uint16_t kLoops = 20000;  // about 5 million instructions

const std::vector<uint8_t>& RunProgram(uint8_t cntlb0) {
  static std::map<uint8_t, std::vector<uint8_t>> programs;
  auto [it, added] = programs.try_emplace(cntlb0);
  if (added) it->second = BuildRunProgram(kLoops, cntlb0);
  return it->second;
}

// The program as a RAM image file, written once per CNTLB0 value and removed
// when the benchmarks end.
struct TImageFiles {
  std::map<uint8_t, std::string> Paths;
  ~TImageFiles() {
    for (const auto& [cntlb0, path] : Paths) unlink(path.c_str());
  }
};

const std::string& ImageFile(uint8_t cntlb0) {
  static TImageFiles files;
  auto [it, added] = files.Paths.try_emplace(cntlb0);
  if (added) {
    std::string path = "/tmp/kestrel-runner-bench-XXXXXX";
    const int fd = mkstemp(path.data());
    const std::vector<uint8_t>& program = RunProgram(cntlb0);
    if (fd < 0 || write(fd, program.data(), program.size()) != ssize_t(program.size())) std::abort();
    close(fd);
    it->second = path;
  }
  return it->second;
}

void SetRates(benchmark::State& state, double instructions, double clocks) {
  state.counters["instructions/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
  state.counters["clocks/s"] = benchmark::Counter(clocks, benchmark::Counter::kIsRate);
}

void BM_RunnerWhole(benchmark::State& state) {
  const uint8_t cntlb0 = uint8_t(state.range(0));
  TRunOptions options;
  options.RamFile = ImageFile(cntlb0);
  options.UntilHalt = true;
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  double instructions = 0, clocks = 0;
  for (auto _ : state) {
    std::ostringstream errors;
    const TRunResult result = RunMachine(options, "/nonexistent/Kestrel.xml", devNull, devNull, errors);
    if (result.ExitCode != ExitStopped) state.SkipWithError(errors.str().c_str());
    instructions += double(result.Instructions);
    clocks += double(result.Clocks);
  }
  close(devNull);
  SetRates(state, instructions, clocks);
}

class TNullTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override {}
  uint8_t KeyAvailable() override { return 0x00; }
  uint8_t ReadKey() override { return 0x00; }
};

void BM_RunnerStep35000(benchmark::State& state) {
  const uint8_t cntlb0 = uint8_t(state.range(0));
  double instructions = 0, clocks = 0;
  for (auto _ : state) {
    TSystemMemory memory;
    TNoFdc fdc;
    TNullTerminal terminal;
    TSystemInOut inOut(memory, fdc, terminal);
    memory.SetRamSize("64KB");
    memory.LoadBinaryToRam(ImageFile(cntlb0));
    TZ180Cpu cpu(memory, inOut);
    cpu.Reset();
    while (!cpu.Halted) cpu.Step(35000);
    instructions += double(cpu.InstructionCount);
    clocks += double(cpu.TotalClocks);
  }
  SetRates(state, instructions, clocks);
}

BENCHMARK(BM_RunnerWhole)->Arg(0x00)->Arg(0x07)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerStep35000)->Arg(0x00)->Arg(0x07)->Unit(benchmark::kMillisecond);

#ifdef KESTREL_HAVE_Z80EX
void BM_RunnerZ80ex(benchmark::State& state) {
  const std::vector<uint8_t>& program = RunProgram(uint8_t(state.range(0)));
  uint64_t instructions = 0, clocks = 0;
  for (auto _ : state) {
    TZ80exMachine m(program);
    // The halt is looked for between batches, as cheaply as Kestrel's loop
    // does; the few idle HALT steps a batch may add count in z80ex's favour.
    while (!z80ex_doing_halt(m.Cpu)) {
      for (int n = 0; n < 256; ++n) {
        clocks += unsigned(z80ex_step(m.Cpu));
        // z80ex may return after a prefix byte; only whole instructions count.
        if (z80ex_last_op_type(m.Cpu) == 0) ++instructions;
      }
    }
  }
  SetRates(state, double(instructions), double(clocks));
}

BENCHMARK(BM_RunnerZ80ex)->Arg(0x00)->Arg(0x07)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
