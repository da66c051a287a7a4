// Attached, the debugger must change nothing but where Step calls end: random
// code runs on two machines, one plain and one with the checked loop,
// history, marked addresses and watched pages and ports whose hits never
// stop, and every register, count and byte must stay alike.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "debug/debugger.h"
#include "test_support.h"

namespace {

// Two machines built from one seed start with the same 64 KB of random bytes, the same random
// register pairs and the same R.
struct TRandomMachine {
  TSystemMemory Memory;
  TNullFdc Fdc;
  TTestTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  explicit TRandomMachine(uint32_t seed) {
    Memory.SetRamSize("64KB");
    std::mt19937 rng(seed);
    for (uint32_t a = 0; a < 0x10000; ++a) Memory.WriteByte(a, uint8_t(rng()));
    Cpu.Reset();
    TZ180Registers& r = Cpu.Regs;
    for (uint16_t* pair :
         {&r.AF, &r.BC, &r.DE, &r.HL, &r.AF_, &r.BC_, &r.DE_, &r.HL_, &r.IX, &r.IY, &r.SP, &r.PC})
      *pair = uint16_t(rng());
    r.R = uint8_t(rng());
  }

  // Besides registers and counts, the state takes the on-chip registers and the terminal's output
  // length, so a difference made by a random OUT or on-chip write shows.
  std::string State() const {
    std::ostringstream s;
    const TZ180Registers& r = Cpu.Regs;
    s << std::hex << "AF " << r.AF << " BC " << r.BC << " DE " << r.DE << " HL " << r.HL << " AF' " << r.AF_
      << " BC' " << r.BC_ << " DE' " << r.DE_ << " HL' " << r.HL_ << " IX " << r.IX << " IY " << r.IY
      << " SP " << r.SP << " PC " << r.PC << " R " << int(r.R) << " IFF " << Cpu.IFF1 << Cpu.IFF2
      << " halted " << Cpu.Halted << std::dec << " machine " << Cpu.MachineCycles << " clocks "
      << Cpu.TotalClocks << " instructions " << Cpu.InstructionCount << " io";
    for (uint8_t b : Cpu.GetIoSnapshot()) s << ' ' << int(b);
    s << " out " << Terminal.Output.size();
    return s.str();
  }
};

TEST(DebuggerDiff, CheckedLoopAndPlainLoopAgreeOnRandomCode) {
  uint64_t hits = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    TRandomMachine plain(seed), debugged(seed);
    TDebugger debugger(debugged.Cpu, debugged.Memory);
    debugger.SetHistoryDepth(64);
    // A second stream, derived from the seed, places the breakpoints and the watched range.
    std::mt19937 rng(seed * 7919u);
    const uint32_t never = UINT32_MAX;  // hits are counted, none stops
    for (int n = 0; n < 8; ++n) {
      TBreakpoint bp;
      // Within 64 bytes on from the starting PC, wrapping at 64 KB.
      bp.First = uint16_t(debugged.Cpu.Regs.PC + rng() % 64);
      bp.StopAtHit = never;
      debugger.Add(bp);
    }
    TBreakpoint watch;
    watch.Kind = EBreakKind::Memory;
    watch.First = rng() % 0x10000;
    // The watched range runs up to 0x2FFF bytes past a random start.
    watch.Last = watch.First + rng() % 0x3000;
    watch.StopAtHit = never;
    debugger.Add(watch);
    watch.Kind = EBreakKind::Io;
    // Every port is watched, so each IN and OUT counts a hit. The interrupt and trap watches reuse
    // this object with only the kind changed.
    watch.First = 0;
    watch.Last = 0xFFFF;
    debugger.Add(watch);
    watch.Kind = EBreakKind::Interrupt;
    debugger.Add(watch);
    watch.Kind = EBreakKind::Trap;
    debugger.Add(watch);

    // The slices have mixed lengths. After each one, the debugged Step call must have ended where
    // the plain one did.
    for (uint32_t slice : {1u, 5u, 40u, 1u, 300u, 2000u}) {
      plain.Cpu.Step(slice);
      debugged.Cpu.Step(slice);
      ASSERT_FALSE(debugger.TakeStop()) << "seed " << seed;
      ASSERT_EQ(plain.State(), debugged.State()) << "seed " << seed << " after a slice of " << slice;
    }
    for (uint32_t a = 0; a < 0x10000; ++a)
      ASSERT_EQ(plain.Memory.ReadByte(a), debugged.Memory.ReadByte(a)) << "seed " << seed << " at " << a;
    for (const TBreakpoint& bp : debugger.Breakpoints()) hits += bp.Hits;
    // A depth of 64 keeps the last 64 instructions, or all of them while fewer have run.
    EXPECT_EQ(debugger.History().size(), std::min<uint64_t>(64, debugged.Cpu.InstructionCount));
  }
  // The hits are summed over all 300 seeds.
  EXPECT_GT(hits, 1000u);  // the marked addresses and watched ranges were reached
}

}  // namespace
