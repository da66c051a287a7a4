// Step runs an instruction one of two ways: threaded, in the loop of plain
// steps, or by the switch of the whole step (taken while the DMA, a halt or an
// interrupt may need the step). Both expand the same opcode table; this runs
// random code both ways, step by step, and wants every register, count and
// byte of memory alike. The whole-step machine is kept on its path by the
// DMA's main enable with no channel enabled, which changes nothing else.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

struct TRandomMachine {
  TSystemMemory Memory;
  TNullFdc Fdc;
  TTestTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  TRandomMachine(uint32_t seed, bool wholeSteps) {
    Memory.SetRamSize("64KB");
    std::mt19937 rng(seed);
    for (uint32_t a = 0; a < 0x10000; ++a) Memory.WriteByte(a, uint8_t(rng()));
    Cpu.Reset();
    TZ180Registers& r = Cpu.Regs;
    for (uint16_t* pair :
         {&r.AF, &r.BC, &r.DE, &r.HL, &r.AF_, &r.BC_, &r.DE_, &r.HL_, &r.IX, &r.IY, &r.SP, &r.PC})
      *pair = uint16_t(rng());
    r.R = uint8_t(rng());
    if (wholeSteps) Cpu.Io.DSTAT |= 0x01;
  }

  std::string State() const {
    std::ostringstream s;
    const TZ180Registers& r = Cpu.Regs;
    s << std::hex << "AF " << r.AF << " BC " << r.BC << " DE " << r.DE << " HL " << r.HL << " AF' " << r.AF_
      << " BC' " << r.BC_ << " DE' " << r.DE_ << " HL' " << r.HL_ << " IX " << r.IX << " IY " << r.IY
      << " SP " << r.SP << " PC " << r.PC << " I " << int(r.I) << " R " << int(r.R) << " IFF " << Cpu.IFF1
      << Cpu.IFF2 << " IM " << int(Cpu.InterruptMode) << " ITC " << int(Cpu.Io.ITC) << std::dec << " machine "
      << Cpu.MachineCycles << " clocks " << Cpu.TotalClocks << " instructions " << Cpu.InstructionCount;
    return s.str();
  }
};

// I/O would let the two machines' DSTAT (and the peripherals) be read; HALT
// and SLP end the plain steps. Random code stops before any of them.
bool LeavesTheComparison(const TSystemMemory& memory, uint16_t pc) {
  const uint8_t op = memory.ReadByte(pc);
  if (op == 0xD3 || op == 0xDB || op == 0x76) return true;  // OUT (n),A; IN A,(n); HALT
  if (op != 0xED) return false;
  const uint8_t ed = memory.ReadByte(uint16_t(pc + 1));
  const unsigned low = ed & 0x07;
  if (ed < 0x40) return low == 0 || low == 1;                  // IN0, OUT0
  if (ed < 0x80) return low <= 1 || ed == 0x74 || ed == 0x76;  // IN/OUT (C), TSTIO, SLP
  return (ed & 0xC6) == 0x82 || (ed & 0xE7) == 0x83;           // INI ... OTDR, OTIM ... OTDMR
}

TEST(StepPaths, ThreadedAndWholeStepsAgreeOnRandomCode) {
  uint64_t compared = 0;
  for (uint32_t seed = 1; seed <= 800; ++seed) {
    TRandomMachine threaded(seed, false), whole(seed, true);
    for (int step = 0; step < 400; ++step) {
      if (LeavesTheComparison(threaded.Memory, threaded.Cpu.Regs.PC)) break;
      const std::string before = threaded.State();
      threaded.Cpu.Step(1);
      whole.Cpu.Step(1);
      ++compared;
      ASSERT_EQ(threaded.State(), whole.State()) << "seed " << seed << " step " << step << " from " << before;
    }
    for (uint32_t a = 0; a < 0x10000; ++a)
      ASSERT_EQ(threaded.Memory.ReadByte(a), whole.Memory.ReadByte(a)) << "seed " << seed << " at " << a;
  }
  EXPECT_GT(compared, 20000u);  // the random code runs long enough to mean something
}

// The loop of plain steps ends exactly where it must: a long Step call over
// random code gives what single steps give, clocks and all.
TEST(StepPaths, LongCallsAndSingleStepsAgree) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    TRandomMachine longCalls(seed, false), single(seed, false);
    uint32_t steps = 0;
    while (steps < 300 && !LeavesTheComparison(single.Memory, single.Cpu.Regs.PC)) {
      single.Cpu.Step(1);
      ++steps;
    }
    longCalls.Cpu.Step(steps);
    ASSERT_EQ(longCalls.State(), single.State()) << "seed " << seed << " after " << steps << " steps";
  }
}

}  // namespace
