// Step runs an instruction one of two ways: threaded, in the loop of plain
// steps, or by the switch of the whole step (taken while the DMA, a halt or an
// interrupt may need the step). Both expand the same opcode table; this runs
// random code both ways, step by step, and wants every register, count and
// byte of memory alike. The whole-step machine is kept on its path by the
// DMA's main enable with no channel enabled, which changes nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "debug/debugger.h"
#include "test_support.h"

namespace {

std::string StateOf(const TZ180Cpu& cpu) {
  std::ostringstream s;
  const TZ180Registers& r = cpu.Regs;
  s << std::hex << "AF " << r.AF << " BC " << r.BC << " DE " << r.DE << " HL " << r.HL << " AF' " << r.AF_
    << " BC' " << r.BC_ << " DE' " << r.DE_ << " HL' " << r.HL_ << " IX " << r.IX << " IY " << r.IY << " SP "
    << r.SP << " PC " << r.PC << " I " << int(r.I) << " R " << int(r.R) << " IFF " << cpu.IFF1 << cpu.IFF2
    << " IM " << int(cpu.InterruptMode) << " ITC " << int(cpu.Io.ITC) << std::dec << " machine "
    << cpu.MachineCycles << " clocks " << cpu.TotalClocks << " instructions " << cpu.InstructionCount;
  return s.str();
}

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

  std::string State() const { return StateOf(Cpu); }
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

// LDIR, LDDR, CPIR and CPDR go on with their rounds in a loop of their own
// inside long Step calls, and each round is still a step: long calls and
// calls cut anywhere must give what single steps give, with and without
// memory wait states, also where the block writes over its own instruction,
// and so must the debugger's checked loop, with a breakpoint elsewhere (the
// rounds go on in their loop) and with one on the block that never stops
// (every round asks).
TEST(StepPaths, BlockRoundsInLongCallsAgreeWithSingleSteps) {
  struct TCase {
    const char* What;
    uint16_t Hl, De, Bc;
    uint8_t A, Op;
    // Logical 8000-8FFF banked onto physical 4000-4FFF, so that crossing
    // 8FFF/9000 jumps in physical memory.
    bool Banked = false;
  };
  const TCase cases[] = {
      {"LDIR", 0x8000, 0x9000, 40, 0x00, 0xB0},
      {"LDDR", 0x80FF, 0x90FF, 40, 0x00, 0xB8},
      {"CPIR to a match", 0x8000, 0x0000, 60, 0x0A, 0xB1},
      {"CPDR without a match", 0x8080, 0x0000, 30, 0xFF, 0xB9},
      {"LDIR over 64 KB (BC 0)", 0x8000, 0x9000, 0, 0x00, 0xB0},
      {"LDIR writing NOP over its own ED", 0x8100, 0x0106, 20, 0x00, 0xB0},
      {"LDIR turning itself into LDDR", 0x8200, 0x0108, 20, 0x00, 0xB0},
      {"LDIR filling upwards over a page boundary", 0x8FF0, 0x8FF1, 100, 0x00, 0xB0},
      {"LDDR filling downwards over a page boundary", 0x9010, 0x900F, 100, 0x00, 0xB8},
      {"LDIR reaching its own instruction from below", 0x8000, 0x0080, 150, 0x00, 0xB0},
      {"LDDR reaching its own instruction from above", 0x80FF, 0x0180, 150, 0x00, 0xB8},
      {"CPIR over a page boundary to a match", 0x7FC0, 0x0000, 200, 0x05, 0xB1},
      {"CPDR over a page boundary without a match", 0x8010, 0x0000, 150, 0x77, 0xB9},
      {"LDIR from the bank into common area 1", 0x8FC0, 0x8FE0, 100, 0x00, 0xB0, true},
      {"CPDR from common area 1 into the bank to a match", 0x9020, 0x0000, 100, 0x90, 0xB9, true},
  };
  for (const TCase& c : cases) {
    for (const uint8_t dcntl : {uint8_t(0xF0), uint8_t(0x00)}) {  // three memory wait states, none
      auto load = [&](TRandomMachine& m) {
        for (uint32_t a = 0; a < 0x10000; ++a) m.Memory.WriteByte(a, 0x00);
        for (uint32_t a = 0; a < 0x100; ++a) m.Memory.WriteByte(0x8000 + a, uint8_t(a));
        // Copied to 0108..: ED B8 lands on the LDIR, then LDDR brings HALT to 010D.
        for (const auto& [a, v] : {std::pair{0x8203, 0xED}, {0x8204, 0xB8}, {0x8205, 0x76}})
          m.Memory.WriteByte(uint32_t(a), uint8_t(v));
        const uint8_t code[] = {
            0x21, uint8_t(c.Hl), uint8_t(c.Hl >> 8),  // LD HL,nn
            0x11, uint8_t(c.De), uint8_t(c.De >> 8),  // LD DE,nn
            0x01, uint8_t(c.Bc), uint8_t(c.Bc >> 8),  // LD BC,nn
            0x3E, c.A,                                // LD A,n
            0xED, c.Op,                               // the block instruction, at 010B
            0x18, 0xFE,                               // JR $
        };
        for (uint32_t a = 0; a < sizeof code; ++a) m.Memory.WriteByte(0x0100 + a, code[a]);
        if (c.Banked)
          for (uint32_t a = 0; a < 0x1000; ++a) m.Memory.WriteByte(0x4000 + a, uint8_t(a * 7));
        m.Cpu.Reset();
        m.Cpu.WriteIo(0, 0x32, dcntl);
        if (c.Banked) {
          m.Cpu.WriteIo(0, 0x39, 0xFC);  // BBR: 8000 + FC000 wraps to 4000
          m.Cpu.WriteIo(0, 0x3A, 0x98);  // CBAR: bank from 8000, common area 1 from 9000
        }
        m.Cpu.Regs.PC = 0x0100;
      };
      TRandomMachine single(1, false), whole(1, false), cut(1, false), elsewhere(1, false), onIt(1, false);
      for (TRandomMachine* m : {&single, &whole, &cut, &elsewhere, &onIt}) load(*m);
      TDebugger elsewhereDebugger(elsewhere.Cpu, elsewhere.Memory), onItDebugger(onIt.Cpu, onIt.Memory);
      for (auto [debugger, address] : {std::pair{&elsewhereDebugger, 0xF000}, {&onItDebugger, 0x010B}}) {
        debugger->SetHistoryDepth(0);
        TBreakpoint bp;
        bp.First = uint32_t(address);
        bp.StopAtHit = UINT32_MAX;
        debugger->Add(bp);
      }
      const uint32_t steps = c.Bc == 0 ? 65545 : 200;
      uint32_t atBlock = 0;  // steps that begin at the block instruction's address
      for (uint32_t n = 0; n < steps; ++n) {
        atBlock += single.Cpu.Regs.PC == 0x010B;
        single.Cpu.Step(1);
      }
      whole.Cpu.Step(steps);
      elsewhere.Cpu.Step(steps);
      onIt.Cpu.Step(steps);
      for (uint32_t done = 0; done < steps; done += 7) cut.Cpu.Step(std::min<uint32_t>(7, steps - done));
      const std::string what = std::string(c.What) + (dcntl ? ", wait states" : ", no wait states");
      EXPECT_EQ(onItDebugger.Breakpoints()[0].Hits, atBlock) << what;
      for (const TRandomMachine* m : {&whole, &cut, &elsewhere, &onIt}) {
        ASSERT_EQ(m->State(), single.State()) << what;
        for (uint32_t a = 0; a < 0x10000; ++a)
          ASSERT_EQ(m->Memory.ReadByte(a), single.Memory.ReadByte(a)) << what << " at " << a;
      }
    }
  }
}

}  // namespace
