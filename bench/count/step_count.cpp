// The benchmark workload for a fixed number of steps, to be run under
// callgrind (bench/count/host_instructions.sh): host instructions per
// emulated instruction are a figure that the machine's load cannot move,
// unlike the timed benchmarks beside it.
//
//   kestrel_step_count plain|idle|busy|breakpoint|history|z80ex STEPS
//
// idle runs the slices of busy with the peripherals off, so the two apart
// show what the peripherals cost.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bus/devices.h"
#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "debug/debugger.h"
#include "workload.h"

namespace {

// Always a key waiting, output swallowed: the busy variant's far end.
class TCountTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override {}
  uint8_t KeyAvailable() override { return 0xFF; }
  uint8_t ReadKey() override { return 'k'; }
};

int RunKestrel(const char* mode, uint64_t steps) {
  TSystemMemory memory;
  TNoFdc fdc;
  TCountTerminal terminal;
  TSystemInOut inOut(memory, fdc, terminal);
  TZ180Cpu cpu(memory, inOut);
  LoadWorkload(memory, cpu);
  const bool busy = std::strcmp(mode, "busy") == 0;
  const bool sliced = busy || std::strcmp(mode, "idle") == 0;
  std::unique_ptr<TDebugger> debugger;
  if (std::strcmp(mode, "breakpoint") == 0 || std::strcmp(mode, "history") == 0) {
    debugger = std::make_unique<TDebugger>(cpu, memory);
    if (mode[0] == 'b') {
      debugger->SetHistoryDepth(0);
      TBreakpoint bp;
      bp.First = 0xF000;  // never reached
      debugger->Add(bp);
    }
  } else if (!sliced && std::strcmp(mode, "plain") != 0) {
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
  }
  if (busy) StartBusyPeripherals(cpu);
  const uint32_t slice = sliced ? kBusySlice : 35000;
  while (cpu.InstructionCount < steps) {
    if (busy) ServeSerial(cpu);
    cpu.Step(slice);
  }
  std::printf("%llu instructions\n", static_cast<unsigned long long>(cpu.InstructionCount));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s plain|idle|busy|breakpoint|history|z80ex STEPS\n", argv[0]);
    return 2;
  }
  const uint64_t steps = std::strtoull(argv[2], nullptr, 10);
  if (std::strcmp(argv[1], "z80ex") != 0) return RunKestrel(argv[1], steps);
#ifdef KESTREL_HAVE_Z80EX
  TZ80exMachine m(BuildProgram());
  uint64_t done = 0;
  while (done < steps) {
    z80ex_step(m.Cpu);
    if (z80ex_last_op_type(m.Cpu) == 0) ++done;  // whole instructions only
  }
  std::printf("%llu instructions\n", static_cast<unsigned long long>(done));
  return 0;
#else
  std::fprintf(stderr, "built without z80ex\n");
  return 2;
#endif
}
