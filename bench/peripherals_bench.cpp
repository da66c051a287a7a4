// Step over NOP-filled RAM with the on-chip peripherals idle, serial channel 0
// sending and receiving without pause, both timers running, and everything at
// once; each with the batched peripheral advance and with the clock-by-clock
// reference (second argument 1).

#include <benchmark/benchmark.h>

#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"

namespace {

// A terminal with a key always waiting.
class TBusyTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override { ++Written; }
  uint8_t KeyAvailable() override { return 0xFF; }
  uint8_t ReadKey() override {
    ++Read;
    return 'k';
  }
  uint64_t Written = 0, Read = 0;
};

enum TConfig { Idle, SerialBusy, TimersRunning, AllBusy };

struct TBenchMachine {
  TSystemMemory Memory;
  TNoFdc Fdc;
  TBusyTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  TBenchMachine(TConfig config, bool reference) {
    Memory.SetRamSize("64KB");  // all zero: NOPs
    Cpu.Reset();
    Cpu.PeripheralReference = reference;
    if (config == SerialBusy || config == AllBusy) {
      // 8N1 at 160 clocks per bit, transmitter and receiver on: what the
      // program writes to CNTLA0 and CNTLB0, with the block's side effects.
      Cpu.Io.CNTLA[0] = 0x6C;
      Cpu.RecomputeAsciFrame(0);
      Cpu.Io.CNTLB[0] = 0x00;
      Cpu.RecomputeAsciBitClocks(0);
    }
    if (config == TimersRunning || config == AllBusy) {
      Cpu.Io.RLDR[0] = Cpu.Io.TMDR[0] = 1000;
      Cpu.Io.RLDR[1] = Cpu.Io.TMDR[1] = 37;
      Cpu.Io.TCR = 0x33;
    }
  }

  // What a polling program does between instructions: take a received
  // character, hand the transmitter the next one.
  void ServeSerial() {
    uint8_t& stat = Cpu.Io.STAT[0];
    if (stat & 0x80) stat &= 0x7F;  // RDR0 read
    if (stat & 0x02) {              // TDR0 written
      Cpu.Io.TDR[0] = 'x';
      stat &= 0xFD;
    }
  }
};

void BM_Step(benchmark::State& state) {
  const auto config = TConfig(state.range(0));
  TBenchMachine m(config, state.range(1) != 0);
  constexpr uint32_t kChunk = 100;  // steps between two services: well under a character time
  const uint64_t clocksBefore = m.Cpu.TotalClocks;
  for (auto _ : state) {
    m.Cpu.Step(kChunk);
    m.ServeSerial();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChunk);
  state.counters["clocks/s"] =
      benchmark::Counter(double(m.Cpu.TotalClocks - clocksBefore), benchmark::Counter::kIsRate);
  state.counters["chars"] = double(m.Terminal.Written);
  state.counters["keys"] = double(m.Terminal.Read);
  static const char* const names[] = {"idle", "serial busy", "timers running", "serial busy + timers"};
  state.SetLabel(std::string(names[config]) + (state.range(1) ? ", per clock" : ", batched"));
}

BENCHMARK(BM_Step)->ArgsProduct({{Idle, SerialBusy, TimersRunning, AllBusy}, {0, 1}});

}  // namespace
