// CPU-bound speed of the emulated processor: the workload loop of documented
// Z80 instructions (workload.cpp), run by TZ180Cpu::Step on a 64 KB RAM
// machine and, as a peer, by the z80ex library on the very same bytes. Reports emulated instructions and
// clock cycles per second and, at the end, how Kestrel compares with the peer.
//
// This file also holds the benchmark program's main(); other benchmark
// files only register benchmarks.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bus/devices.h"
#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "debug/debugger.h"
#include "workload.h"

namespace {

constexpr uint32_t kStepsPerIteration = 35000;  // one run-timer slice of the front panel

// --- Kestrel -----------------------------------------------------------------------

class TIdleTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override {}
  uint8_t KeyAvailable() override { return 0; }
  uint8_t ReadKey() override { return 0; }
};

struct TKestrelMachine {
  TSystemMemory Memory;
  TNoFdc Fdc;
  TIdleTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  TKestrelMachine() { LoadWorkload(Memory, Cpu); }
};

void SetRates(benchmark::State& state, double instructions, double clocks) {
  state.counters["instructions/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
  state.counters["clocks/s"] = benchmark::Counter(clocks, benchmark::Counter::kIsRate);
}

// The full step: instruction, DMA check, peripheral clocks, interrupt check.
void BM_KestrelStep(benchmark::State& state) {
  TKestrelMachine m;
  const uint64_t instructions = m.Cpu.InstructionCount, clocks = m.Cpu.TotalClocks;
  for (auto _ : state) m.Cpu.Step(kStepsPerIteration);
  SetRates(state, double(m.Cpu.InstructionCount - instructions), double(m.Cpu.TotalClocks - clocks));
}

// A terminal that always has a key waiting and swallows what it is sent.
class TBusyTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override { ++Sent; }
  uint8_t KeyAvailable() override { return 0xFF; }
  uint8_t ReadKey() override {
    ++Received;
    return 'k';
  }
  uint64_t Sent = 0, Received = 0;
};

// The same workload with the on-chip peripherals idle (argument 0) or busy
// (argument 1, StartBusyPeripherals), run in slices of kBusySlice steps with
// the harness serving serial channel 0 in between as a polling program
// would; the counters "line busy" show the share of the line's capacity
// used. Both variants run the same slices, so their ratio is the
// peripherals' cost alone.
void BM_KestrelStepPeripherals(benchmark::State& state) {
  TSystemMemory memory;
  TNoFdc fdc;
  TBusyTerminal terminal;
  TSystemInOut inOut(memory, fdc, terminal);
  TZ180Cpu cpu(memory, inOut);
  LoadWorkload(memory, cpu);
  const bool busy = state.range(0) != 0;
  if (busy) StartBusyPeripherals(cpu);
  const uint64_t instructions = cpu.InstructionCount, clocks = cpu.TotalClocks;
  for (auto _ : state) {
    for (uint32_t slice = 0; slice < kStepsPerIteration / kBusySlice; ++slice) {
      if (busy) ServeSerial(cpu);
      cpu.Step(kBusySlice);
    }
  }
  SetRates(state, double(cpu.InstructionCount - instructions), double(cpu.TotalClocks - clocks));
  if (busy) {
    const double characters = double(cpu.TotalClocks - clocks) / (160.0 * 10);  // the line's capacity
    state.counters["tx line busy"] = double(terminal.Sent) / characters;
    state.counters["rx line busy"] = double(terminal.Received) / characters;
  }
}

BENCHMARK(BM_KestrelStepPeripherals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The instruction part of the step alone, to show what the peripherals cost.
void BM_KestrelExecuteOnly(benchmark::State& state) {
  TKestrelMachine m;
  uint64_t instructions = 0, clocks = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kStepsPerIteration; ++i) {
      m.Cpu.WaitCycles = 0;
      m.Cpu.ExecuteInstruction();
      clocks += m.Cpu.ClockCycles + m.Cpu.WaitCycles;
    }
    instructions += kStepsPerIteration;
  }
  benchmark::DoNotOptimize(m.Cpu.Regs.AF);
  SetRates(state, double(instructions), double(clocks));
}

BENCHMARK(BM_KestrelStep)->Unit(benchmark::kMillisecond);

// The same workload with a debugger attached: 0 nothing set (history off),
// 1 the default history only, 2 one execution breakpoint at an address never
// reached, 3 one at the top of the loop that never stops (StopAtHit huge),
// so every round asks the debugger once.
void BM_KestrelStepDebugger(benchmark::State& state) {
  TKestrelMachine m;
  TDebugger debugger(m.Cpu, m.Memory);
  if (state.range(0) != 1) debugger.SetHistoryDepth(0);
  TBreakpoint bp;
  bp.First = state.range(0) == 2 ? 0xF000 : 0x0103;  // 0103: the loop's first instruction
  bp.StopAtHit = UINT32_MAX;
  if (state.range(0) >= 2) debugger.Add(bp);
  const uint64_t instructions = m.Cpu.InstructionCount, clocks = m.Cpu.TotalClocks;
  for (auto _ : state) m.Cpu.Step(kStepsPerIteration);
  if (debugger.TakeStop()) state.SkipWithError("the debugger stopped the workload");
  SetRates(state, double(m.Cpu.InstructionCount - instructions), double(m.Cpu.TotalClocks - clocks));
}

BENCHMARK(BM_KestrelStepDebugger)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestrelExecuteOnly)->Unit(benchmark::kMillisecond);

// --- The z80ex peer ------------------------------------------------------------

#ifdef KESTREL_HAVE_Z80EX
void BM_Z80exStep(benchmark::State& state) {
  TZ80exMachine m(BuildProgram());
  uint64_t instructions = 0, clocks = 0;
  for (auto _ : state) {
    // z80ex may return after a prefix byte; only whole instructions count.
    uint32_t done = 0;
    while (done < kStepsPerIteration) {
      clocks += unsigned(z80ex_step(m.Cpu));
      if (z80ex_last_op_type(m.Cpu) == 0) ++done;
    }
    instructions += done;
  }
  SetRates(state, double(instructions), double(clocks));
}

BENCHMARK(BM_Z80exStep)->Unit(benchmark::kMillisecond);
#endif

// Keeps the instruction rate of every benchmark for the closing summary: the
// median when the runs are repeated, else the single run.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  TSummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("instructions/s");
      if (it == run.counters.end()) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (median || (run.run_type == Run::RT_Iteration && !Medians.count(name)))
        Rates[name] = it->second.value;
      if (median) Medians.insert(name);
    }
  }
  double Rate(const std::string& name) const {
    const auto it = Rates.find(name);
    return it == Rates.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> Rates;
  std::set<std::string> Medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double step = reporter.Rate("BM_KestrelStep");
  const double executeOnly = reporter.Rate("BM_KestrelExecuteOnly");
  const double peer = reporter.Rate("BM_Z80exStep");
  if (step > 0 && executeOnly > 0)
    std::printf("Peripheral clocks take %.0f%% of Step's time\n", 100.0 * (1.0 - step / executeOnly));
  if (peer > 0 && step > 0) std::printf("Kestrel Step / z80ex instructions per second: %.2fx\n", step / peer);
  if (peer > 0 && executeOnly > 0)
    std::printf("Kestrel instructions alone / z80ex instructions per second: %.2fx\n", executeOnly / peer);
  const char* const debugged[4] = {"a debugger attached, nothing set", "the history on",
                                   "one breakpoint never reached", "one breakpoint in the loop"};
  for (int n = 0; n < 4; ++n) {
    const double rate = reporter.Rate("BM_KestrelStepDebugger/" + std::to_string(n));
    if (step > 0 && rate > 0)
      std::printf("Step with %s: %.1f%% of its plain rate\n", debugged[n], 100.0 * rate / step);
  }
  const double idle = reporter.Rate("BM_KestrelStepPeripherals/0");
  const double busy = reporter.Rate("BM_KestrelStepPeripherals/1");
  if (idle > 0 && busy > 0)
    std::printf("Step with busy peripherals keeps %.0f%% of its idle rate\n", 100.0 * busy / idle);
  if (peer > 0 && busy > 0)
    std::printf("Kestrel Step (busy peripherals) / z80ex instructions per second: %.2fx\n", busy / peer);
  for (const char* cntlb0 : {"0", "7"}) {
    const std::string arg = std::string("/") + cntlb0;
    const double runner = reporter.Rate("BM_RunnerWhole" + arg);
    const double step35000 = reporter.Rate("BM_RunnerStep35000" + arg);
    const double runnerPeer = reporter.Rate("BM_RunnerZ80ex" + arg);
    if (runner > 0 && step35000 > 0)
      std::printf("CNTLB0 = 0x0%s: kestrel-run keeps %.0f%% of the Step(35000) rate\n", cntlb0,
                  100.0 * runner / step35000);
    if (runner > 0 && runnerPeer > 0)
      std::printf("CNTLB0 = 0x0%s: kestrel-run / z80ex instructions per second: %.2fx\n", cntlb0,
                  runner / runnerPeer);
  }
  return 0;
}
