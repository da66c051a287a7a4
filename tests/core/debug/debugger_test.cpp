// The debugger's stops against one-step runs: a machine stopped inside a long
// Step call must be in exactly the state that single steps reach at the same
// point (registers, clocks, on-chip registers, memory). The code is
// tests/asm/debug_target.s; its address table tells where everything is.

#include "debug/debugger.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "debug/symbol_table.h"
#include "test_support.h"

namespace {

// The order of the table at 0x0f00 in debug_target.s.
enum ESym {
  // Main is entry 0. The tests also use Main as base 0, so Main with an offset means that plain
  // address.
  Main,
  IrqMain,
  TrapMain,
  BankMain,
  Spin,
  CallSite,
  RstSite,
  DjnzSite,
  LdirSite,
  WriteSite,
  OutSite,
  Sub,
  ReadSite,
  Inner,
  HaltSite,
  Tick,
  TrapSite,
  Counter,
  Ticks,
  Dest,
};

// The step count for the long calls, and the cap on single steps in StopBothWays.
constexpr uint32_t kLongSlice = 1000000;

struct TDebugMachine : TTestMachine {
  // Loads the assembled target and puts the banked routine at physical 0x08000. With more than
  // 0x18000 bytes of RAM it also puts a copy at 0x18000, then starts at the table entry for entry.
  explicit TDebugMachine(ESym entry, const char* ram = "64KB") {
    Memory.SetRamSize(ram);
    EXPECT_TRUE(Memory.LoadBinaryToRam(KESTREL_ASM_DIR "/debug_target.bin"));
    // The banked routine: INC C; RET at 0x8000 of both banks.
    Load(0x08000, {0x0C, 0xC9});
    // With 64 KB the second bank lies outside RAM, so only the first copy is written.
    if (Memory.RamSize() > 0x18000) Load(0x18000, {0x0C, 0xC9});
    Cpu.Reset();
    Cpu.Regs.PC = At(entry);
  }

  // Reads the little-endian word for a symbol, two bytes per entry from 0x0F00. For example,
  // Counter is entry 17 and sits at 0x0F22.
  uint16_t At(ESym symbol) const {
    const uint32_t a = 0x0F00 + 2 * unsigned(symbol);
    return uint16_t(Memory.ReadByte(a) | (Memory.ReadByte(a + 1) << 8));
  }

  // Everything a stop could get wrong.
  std::string State() const {
    // Besides registers and counts, the state takes pending interrupt requests, the on-chip
    // registers and a hash of all of RAM.
    std::ostringstream s;
    const TZ180Registers& r = Cpu.Regs;
    s << std::hex << "AF " << r.AF << " BC " << r.BC << " DE " << r.DE << " HL " << r.HL << " AF' " << r.AF_
      << " BC' " << r.BC_ << " DE' " << r.DE_ << " HL' " << r.HL_ << " IX " << r.IX << " IY " << r.IY
      << " SP " << r.SP << " PC " << r.PC << " I " << int(r.I) << " R " << int(r.R) << " IFF " << Cpu.IFF1
      << Cpu.IFF2 << " halted " << Cpu.Halted << " irq " << int(Cpu.InterruptRequests) << std::dec
      << " machine " << Cpu.MachineCycles << " clocks " << Cpu.TotalClocks << " instructions "
      << Cpu.InstructionCount << " io";
    for (uint8_t b : Cpu.GetIoSnapshot()) s << ' ' << int(b);
    // Hashing keeps the failure text short. Equal RAM always gives equal hashes, so a mismatch in
    // this field means RAM differs.
    s << " ram " << std::hash<std::string>{}(std::string(Memory.Ram.begin(), Memory.Ram.end()));
    return s.str();
  }

  // Single steps until the next instruction to start is at `pc`.
  void SingleStepTo(uint16_t pc, uint32_t limit = 100000) {
    // A PC equal to pc counts only when NextStepIdle says the next step is not idle, so the
    // address is reached only where an instruction is about to start there.
    for (uint32_t n = 0; n < limit; ++n) {
      if (Cpu.Regs.PC == pc && !Cpu.NextStepIdle()) return;
      Cpu.Step(1);
    }
    // Reached only when limit steps pass without arriving. The machine is left where it got to.
    ADD_FAILURE() << "never reached " << std::hex << pc;
  }
};

using TSetup = std::function<void(TDebugMachine&, TDebugger&)>;

// Either stop is empty when its run ended without one.
struct TStopPair {
  std::optional<TDebugStop> Long, Single;
};

// The machine run in one long Step call and, beside it, one step per call
// until its debugger reports; both must end in the same state.
TStopPair StopBothWays(ESym entry, const TSetup& setup, const char* ram = "64KB") {
  // Both machines get the same setup. The long one then runs a single Step call, while the other
  // runs Step(1) and asks TakeStop after each call, until a stop is reported or kLongSlice steps
  // have passed.
  TDebugMachine longRun(entry, ram), single(entry, ram);
  TDebugger longDebugger(longRun.Cpu, longRun.Memory), singleDebugger(single.Cpu, single.Memory);
  setup(longRun, longDebugger);
  setup(single, singleDebugger);
  TStopPair stops;
  longRun.Cpu.Step(kLongSlice);
  stops.Long = longDebugger.TakeStop();
  for (uint32_t n = 0; n < kLongSlice && !stops.Single; ++n) {
    single.Cpu.Step(1);
    stops.Single = singleDebugger.TakeStop();
  }
  // The states are compared whether or not either run stopped, so callers check the stops
  // themselves.
  EXPECT_EQ(longRun.State(), single.State());
  return stops;
}

// StopAtHit 0 stops at the first hit, just as 1 does. With physical set, only arrivals whose
// logical address translates to that physical address count.
TBreakpoint Execute(uint16_t address, uint32_t stopAtHit = 0, std::optional<uint32_t> physical = {}) {
  TBreakpoint bp;
  bp.Kind = EBreakKind::Execute;
  bp.First = address;
  bp.StopAtHit = stopAtHit;
  bp.Physical = physical;
  return bp;
}

// Watches the addresses from first to last, both included, so a single address is passed as both
// first and last.
TBreakpoint Watch(EBreakKind kind, uint32_t first, uint32_t last, uint8_t access, uint32_t stopAtHit = 0) {
  TBreakpoint bp;
  bp.Kind = kind;
  bp.First = first;
  bp.Last = last;
  bp.Access = access;
  bp.StopAtHit = stopAtHit;
  return bp;
}

// An event breakpoint needs no address. The interrupt and trap kinds use it.
TBreakpoint Event(EBreakKind kind, uint32_t stopAtHit = 0) {
  TBreakpoint bp;
  bp.Kind = kind;
  bp.StopAtHit = stopAtHit;
  return bp;
}

// --- Execution breakpoints ---------------------------------------------------------------

TEST(DebuggerBreakpoints, StopBeforeTheInstructionAtTheExactStep) {
  // At counts as address 0 when it is Main, so the banked cases mean logical 0x8000. Physical
  // 0x18000 limits one of them to the second bank, which needs 1024 KB of RAM.
  const struct {
    const char* What;
    ESym Entry;
    ESym At;
    int Offset;
    uint32_t StopAtHit;
    std::optional<uint32_t> Physical;
    const char* Ram = "64KB";
  } cases[] = {
      {"first arrival", Main, WriteSite, 0, 0, {}},
      {"third call of a routine", Main, Inner, 0, 3, {}},
      {"a DJNZ that loops to itself", Main, DjnzSite, 0, 7, {}},
      {"handler reached by an interrupt", IrqMain, Tick, 0, 2, {}},
      {"after a HALT, reached by the return", IrqMain, HaltSite, 1, 3, {}},
      {"banked: only in the second bank", BankMain, Main, 0x8000, 3, 0x18000, "1024KB"},
      {"banked: any bank", BankMain, Main, 0x8000, 3, {}, "1024KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDebugMachine reference(c.Entry, c.Ram), debugged(c.Entry, c.Ram);
    const uint16_t at = uint16_t((c.At == Main ? 0 : reference.At(c.At)) + c.Offset);
    // The reference counts arrivals itself, one step per call.
    uint32_t hits = 0;
    // The reference counts arrivals with the same rule and stops at hit max(StopAtHit, 1). This
    // leaves PC on the address before that instruction runs.
    for (uint32_t n = 0; n < kLongSlice; ++n) {
      if (reference.Cpu.Regs.PC == at && !reference.Cpu.NextStepIdle() &&
          (!c.Physical || reference.Cpu.TranslateAddress(at) == *c.Physical) &&
          ++hits >= std::max(c.StopAtHit, 1u))
        break;
      reference.Cpu.Step(1);
    }
    TDebugger debugger(debugged.Cpu, debugged.Memory);
    const uint32_t id = debugger.Add(Execute(at, c.StopAtHit, c.Physical));
    debugged.Cpu.Step(kLongSlice);
    const std::optional<TDebugStop> stop = debugger.TakeStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->Reason, EStopReason::Breakpoint);
    EXPECT_EQ(stop->BreakpointId, id);
    EXPECT_EQ(stop->Pc, at);
    // PhysicalPc is the stop address translated with the mapping in force at the stop.
    EXPECT_EQ(stop->PhysicalPc, debugged.Cpu.TranslateAddress(at));
    // Every arrival up to the stopping one counts, the stopping one included.
    EXPECT_EQ(debugger.Breakpoints()[0].Hits, hits);
    EXPECT_EQ(debugged.State(), reference.State());
    EXPECT_FALSE(debugger.TakeStop());  // taken
  }
}

TEST(DebuggerBreakpoints, ResumeRunsTheInstructionAtTheBreakpoint) {
  TDebugMachine reference(Main), debugged(Main);
  TDebugger debugger(debugged.Cpu, debugged.Memory);
  const uint16_t inner = debugged.At(Inner);
  debugger.Add(Execute(inner));
  debugged.Cpu.Step(kLongSlice);
  ASSERT_TRUE(debugger.TakeStop());
  // Without Resume the machine stays where it is.
  const std::string atBreakpoint = debugged.State();
  // Without Resume the call runs nothing, and the same stop is reported again.
  debugged.Cpu.Step(kLongSlice);
  ASSERT_TRUE(debugger.TakeStop());
  EXPECT_EQ(debugged.State(), atBreakpoint);
  // Resumed, it stops at the next arrival, as single steps find it.
  reference.SingleStepTo(inner);
  // Resume runs the breakpoint's instruction first, so the reference executes it once before
  // seeking the next arrival.
  reference.Cpu.Step(1);
  reference.SingleStepTo(inner);
  debugger.Resume();
  debugged.Cpu.Step(kLongSlice);
  ASSERT_TRUE(debugger.TakeStop());
  EXPECT_EQ(debugged.State(), reference.State());
  EXPECT_EQ(debugger.Breakpoints()[0].Hits, 3u);  // the stop without Resume was a hit too
  // A Step call that runs its count reports nothing.
  debugger.Resume();
  debugged.Cpu.Step(3);
  EXPECT_FALSE(debugger.TakeStop());
}

TEST(DebuggerBreakpoints, EnableRemoveAndHitCounts) {
  TDebugMachine m(Main);
  TDebugger debugger(m.Cpu, m.Memory);
  // Add hands out one id per breakpoint. Breakpoints lists them in the order added, so index 0 is
  // sub and index 1 is inner.
  const uint32_t sub = debugger.Add(Execute(m.At(Sub)));
  // With StopAtHit 2, the first arrival at inner only counts.
  const uint32_t inner = debugger.Add(Execute(m.At(Inner), 2));
  EXPECT_NE(sub, inner);
  EXPECT_EQ(debugger.ExecuteBreakpointAt(m.At(Sub))->Id, sub);
  ASSERT_TRUE(debugger.SetEnabled(sub, false));
  // A disabled breakpoint is not found by its address.
  EXPECT_EQ(debugger.ExecuteBreakpointAt(m.At(Sub)), nullptr);
  m.Cpu.Step(kLongSlice);
  std::optional<TDebugStop> stop = debugger.TakeStop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->BreakpointId, inner);
  EXPECT_EQ(debugger.Breakpoints()[0].Hits, 0u);  // disabled: not counted
  EXPECT_EQ(debugger.Breakpoints()[1].Hits, 2u);
  // From the StopAtHit-th hit on, every hit stops.
  debugger.Resume();
  m.Cpu.Step(kLongSlice);
  stop = debugger.TakeStop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->BreakpointId, inner);
  EXPECT_EQ(debugger.Breakpoints()[1].Hits, 3u);
  debugger.ResetHits();
  EXPECT_EQ(debugger.Breakpoints()[1].Hits, 0u);
  EXPECT_TRUE(debugger.Remove(inner));
  // Removing an id twice, or enabling a removed id, reports false.
  EXPECT_FALSE(debugger.Remove(inner));
  EXPECT_FALSE(debugger.SetEnabled(inner, true));
  debugger.Resume();
  // Sub is still disabled and inner is gone, so 20000 steps report nothing.
  m.Cpu.Step(20000);
  EXPECT_FALSE(debugger.TakeStop());
  // Nothing left enabled: the plain loop runs again.
  debugger.SetHistoryDepth(0);
  // With no history and no enabled breakpoint the processor has no break map. Enabling sub
  // installs one, and RemoveAll takes it away again.
  EXPECT_EQ(m.Cpu.DebugBreakMap, nullptr);
  debugger.SetEnabled(sub, true);
  EXPECT_NE(m.Cpu.DebugBreakMap, nullptr);
  debugger.RemoveAll();
  EXPECT_TRUE(debugger.Breakpoints().empty());
  EXPECT_EQ(m.Cpu.DebugBreakMap, nullptr);
}

// --- Watchpoints -----------------------------------------------------------------------

TEST(DebuggerWatchpoints, StopRightAfterTheAccessingInstruction) {
  // StopsAt and By are symbol plus offset, like At above, with Main as address 0. Value is the
  // byte moved and is checked only when known.
  const struct {
    const char* What;
    ESym Entry;
    EBreakKind Kind;
    ESym First;
    int Offset;
    uint8_t Access;
    uint32_t StopAtHit;
    ESym StopsAt;  // the next instruction's address after the stop
    int StopsAtOffset;
    int Value;  // -1: not known beforehand
    ESym By;    // the instruction that made the access
    int ByOffset;
  } cases[] = {
      {"variable written", Main, EBreakKind::Memory, Counter, 0, AccessWrite, 1, WriteSite, 3, 1, WriteSite,
       0},
      {"second write", Main, EBreakKind::Memory, Counter, 0, AccessWrite, 2, WriteSite, 3, 2, WriteSite, 0},
      {"high byte read by LD HL,(nn)", Main, EBreakKind::Memory, Counter, 1, AccessRead, 1, ReadSite, 3, 0,
       ReadSite, 0},
      {"source read by LDIR's third round", Main, EBreakKind::Memory, Dest, -6, AccessRead, 1, LdirSite, 0, 3,
       LdirSite, 0},
      {"return address pushed by CALL", Main, EBreakKind::Memory, Main, 0xEFFF, AccessWrite, 1, Sub, 0, -1,
       CallSite, 0},
      {"port written by OUT (C),A", Main, EBreakKind::Io, Main, 0x1280, AccessWrite, 2, OutSite, 2, 2,
       OutSite, 0},
      {"on-chip port read in a handler", IrqMain, EBreakKind::Io, Main, 0x000C, AccessRead, 1, Tick, 7, -1,
       Tick, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDebugMachine layout(c.Entry);
    // For example, first is Counter + 1 for the read of the high byte, 0xEFFF for the CALL's push
    // and port 0x1280 for OUT (C),A.
    const uint32_t first = uint32_t((c.First == Main ? 0 : layout.At(c.First)) + c.Offset);
    const TStopPair stops = StopBothWays(c.Entry, [&](TDebugMachine&, TDebugger& debugger) {
      debugger.SetHistoryDepth(0);  // the accessing instruction is known without it
      debugger.Add(Watch(c.Kind, first, first, c.Access, c.StopAtHit));
    });
    ASSERT_TRUE(stops.Long);
    ASSERT_TRUE(stops.Single);
    const TDebugStop& stop = *stops.Long;
    EXPECT_EQ(stop.Reason, EStopReason::Watchpoint);
    // The stop comes after the accessing instruction: WriteSite + 3 after the store there, Tick +
    // 7 after the read at Tick + 4, but LdirSite for an LDIR round, which repeats at its own
    // address.
    EXPECT_EQ(stop.Pc, uint16_t(layout.At(c.StopsAt) + c.StopsAtOffset));
    EXPECT_EQ(stop.Access, c.Access);
    EXPECT_EQ(stop.Address, first);
    EXPECT_EQ(stop.Io, c.Kind == EBreakKind::Io);
    EXPECT_FALSE(stop.ByDma);
    if (c.Value >= 0) {
      EXPECT_EQ(stop.Value, c.Value);
    }
    // InstructionPc names the instruction that made the access, such as CallSite for the push
    // whose stop lands at Sub.
    EXPECT_EQ(stop.InstructionPc, uint16_t(layout.At(c.By) + c.ByOffset));
    // The single-step run must name the same instruction.
    EXPECT_EQ(stops.Single->InstructionPc, stop.InstructionPc);
  }
}

TEST(DebuggerWatchpoints, AnInterruptsPushIsNoInstructions) {
  // Halted at halt_site, the machine takes PRT0's interrupt: its push of the
  // return address is the first write below the stack after the CALL's.
  TDebugMachine layout(IrqMain);
  const TStopPair stops = StopBothWays(IrqMain, [](TDebugMachine&, TDebugger& debugger) {
    debugger.Add(Watch(EBreakKind::Memory, 0xEFFF, 0xEFFF, AccessWrite, 2));
  });
  ASSERT_TRUE(stops.Long);
  // The stop lands at the handler, Tick, after the jump that the push belongs to.
  EXPECT_EQ(stops.Long->Pc, layout.At(Tick));
  // An interrupt's push names no instruction, in either run.
  EXPECT_FALSE(stops.Long->InstructionPc);
  EXPECT_FALSE(stops.Single->InstructionPc);
}

TEST(DebuggerWatchpoints, FetchesAreNoReads) {
  // The whole program's code watched for reads: only data reads stop, and
  // the main loop reads no code as data.
  TDebugMachine m(Main);
  TDebugger debugger(m.Cpu, m.Memory);
  // All of 0x0000 to 0x0BFF is watched for reads, yet 100000 steps of fetches there count no hit.
  debugger.Add(Watch(EBreakKind::Memory, 0x0000, 0x0BFF, AccessRead));
  m.Cpu.Step(100000);
  EXPECT_FALSE(debugger.TakeStop());
  EXPECT_EQ(debugger.Breakpoints()[0].Hits, 0u);
  // A watch on writes alone leaves the same page's reads on the fast path,
  // and ends with nothing slowed once removed.
  debugger.RemoveAll();
  debugger.Add(Watch(EBreakKind::Memory, m.At(Counter), m.At(Counter), AccessWrite));
  // The write watch alone turns on the processor's watched-memory flag, and removing every
  // breakpoint turns it off.
  EXPECT_TRUE(m.Cpu.DebugWatchMemory);
  debugger.RemoveAll();
  EXPECT_FALSE(m.Cpu.DebugWatchMemory);
}

// A transfer of 16 bytes from 0x2000 to 0x3000 beside the spin loop.
void StartDma(TDebugMachine& m, uint8_t dmode) {
  // The source bytes run from 0xA0 to 0xAF, so the sixth byte is 0xA5.
  for (uint32_t n = 0; n < 16; ++n) m.Memory.WriteByte(0x2000 + n, uint8_t(0xA0 + n));
  const auto out = [&](uint8_t port, uint8_t value) { m.Cpu.WriteIo(0, port, value); };
  // Each address goes out low byte first: 0x00, 0x20, 0x00 make SAR0 0x002000, and DAR0 likewise
  // becomes 0x003000.
  out(0x20, 0x00), out(0x21, 0x20), out(0x22, 0x00);  // SAR0
  out(0x23, 0x00), out(0x24, 0x30), out(0x25, 0x00);  // DAR0
  out(0x26, 16), out(0x27, 0);                        // BCR0
  out(0x31, dmode);
  out(0x30, 0x40);  // DE0
}

TEST(DebuggerWatchpoints, DmaBytesStopAfterTheirTransfer) {
  for (const uint8_t dmode : {uint8_t(0x00), uint8_t(0x02)}) {  // cycle steal, burst
    for (const uint8_t access : {AccessRead, AccessWrite}) {
      SCOPED_TRACE(std::string(dmode ? "burst " : "cycle steal ") +
                   (access == AccessRead ? "read" : "write"));
      // Byte 5 of each block: the read from 0x2005 or the write to 0x3005.
      const uint32_t watched = access == AccessRead ? 0x2005 : 0x3005;
      const TSetup setup = [&](TDebugMachine& m, TDebugger& debugger) {
        StartDma(m, dmode);
        debugger.Add(Watch(EBreakKind::Memory, watched, watched, access));
      };
      const TStopPair stops = StopBothWays(Spin, setup);
      ASSERT_TRUE(stops.Long);
      EXPECT_EQ(stops.Long->Address, watched);
      EXPECT_EQ(stops.Long->Value, 0xA5);
      EXPECT_TRUE(stops.Long->ByDma);

      // Stopped with the sixth byte moved and no other.
      TDebugMachine m(Spin), reference(Spin);
      TDebugger debugger(m.Cpu, m.Memory);
      setup(m, debugger);
      StartDma(reference, dmode);
      m.Cpu.Step(kLongSlice);
      ASSERT_TRUE(debugger.TakeStop());
      EXPECT_EQ(m.Memory.ReadByte(0x3005), 0xA5);
      EXPECT_EQ(m.Memory.ReadByte(0x3006), 0x00);
      // Sixteen bytes less the six moved leaves 10.
      EXPECT_EQ(m.Cpu.Io.BCR0, 10u);
      // Resumed, the transfer ends as it would have without the stop.
      debugger.Resume();
      while (m.Cpu.InstructionCount < 200) m.Cpu.Step(1);
      while (reference.Cpu.InstructionCount < 200) reference.Cpu.Step(1);
      // Compared at the same instruction count, 200, reached by single steps on both machines.
      EXPECT_EQ(m.State(), reference.State());
    }
  }
}

// --- Interrupt and TRAP ------------------------------------------------------------------

TEST(DebuggerEvents, InterruptAndTrapStopAfterTheJump) {
  TDebugMachine layout(IrqMain);
  TStopPair stops = StopBothWays(
      IrqMain, [](TDebugMachine&, TDebugger& debugger) { debugger.Add(Event(EBreakKind::Interrupt, 3)); });
  ASSERT_TRUE(stops.Long);
  EXPECT_EQ(stops.Long->Reason, EStopReason::Interrupt);
  // With StopAtHit 3 the third interrupt stops the run, after the jump into the handler, so PC is
  // already Tick.
  EXPECT_EQ(stops.Long->Pc, layout.At(Tick));

  stops = StopBothWays(TrapMain,
                       [](TDebugMachine&, TDebugger& debugger) { debugger.Add(Event(EBreakKind::Trap)); });
  ASSERT_TRUE(stops.Long);
  EXPECT_EQ(stops.Long->Reason, EStopReason::Trap);
  // A trap stops at address 0, with InstructionPc naming the undefined instruction at TrapSite.
  EXPECT_EQ(stops.Long->Pc, 0);
  EXPECT_EQ(stops.Long->InstructionPc, layout.At(TrapSite));
  EXPECT_EQ(stops.Single->InstructionPc, layout.At(TrapSite));

  // The trap, checked without a debugger: its return address is on the stack.
  TDebugMachine m(TrapMain);
  TDebugger debugger(m.Cpu, m.Memory);
  debugger.Add(Event(EBreakKind::Trap));
  m.Cpu.Step(kLongSlice);
  ASSERT_TRUE(debugger.TakeStop());
  // ITC's top bit must be set, and the word at SP, read low byte first, must be TrapSite + 2.
  EXPECT_TRUE(m.Cpu.Io.ITC & 0x80);
  EXPECT_EQ(m.Memory.ReadByte(m.Cpu.Regs.SP) | (m.Memory.ReadByte(m.Cpu.Regs.SP + 1) << 8),
            m.At(TrapSite) + 2);
}

// --- Run control ----------------------------------------------------------------------------

TEST(DebuggerRunControl, StepOverEndsAtTheNextInstructionOfTheRoutine) {
  // Each case steps to From, then Step Over must stop where the reference lands. That is RstSite
  // after the CALL, RstSite + 1 past the RST's routine, + 2 after the last DJNZ or LDIR round, and
  // + 1 once an interrupt ends the HALT.
  const struct {
    const char* What;
    ESym Entry;
    ESym From;
    ESym To;
    int ToOffset;
  } cases[] = {
      {"CALL", Main, CallSite, RstSite, 0},
      {"RST", Main, RstSite, RstSite, 1},
      {"DJNZ", Main, DjnzSite, DjnzSite, 2},
      {"LDIR", Main, LdirSite, LdirSite, 2},
      {"HALT with an interrupt", IrqMain, HaltSite, HaltSite, 1},
      {"anything else: one instruction", Main, WriteSite, WriteSite, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDebugMachine reference(c.Entry), debugged(c.Entry);
    reference.SingleStepTo(reference.At(c.From));
    debugged.SingleStepTo(debugged.At(c.From));
    reference.Cpu.Step(1);  // leaves the instruction's own address
    reference.SingleStepTo(uint16_t(reference.At(c.To) + c.ToOffset));
    TDebugger debugger(debugged.Cpu, debugged.Memory);
    debugger.StepOver();
    // Armed by StepOver, and disarmed once it has stopped.
    EXPECT_TRUE(debugger.RunControlArmed());
    debugged.Cpu.Step(kLongSlice);
    const std::optional<TDebugStop> stop = debugger.TakeStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->Reason, EStopReason::StepDone);
    // A run-control stop carries breakpoint id 0.
    EXPECT_EQ(stop->BreakpointId, 0u);
    EXPECT_FALSE(debugger.RunControlArmed());
    EXPECT_EQ(debugged.State(), reference.State());
  }
}

// The breakpoint at the PC where Step Over begins is passed. The one at Inner, inside the called
// routine, ends the run as a breakpoint stop and disarms Step Over.
TEST(DebuggerRunControl, ABreakpointInsideStopsStepOverAndDisarmsIt) {
  TDebugMachine m(Main);
  m.SingleStepTo(m.At(CallSite));
  TDebugger debugger(m.Cpu, m.Memory);
  debugger.Add(Execute(m.At(CallSite)));  // where it stands: Step Over goes past it
  const uint32_t inner = debugger.Add(Execute(m.At(Inner)));
  debugger.StepOver();
  m.Cpu.Step(kLongSlice);
  const std::optional<TDebugStop> stop = debugger.TakeStop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->Reason, EStopReason::Breakpoint);
  EXPECT_EQ(stop->BreakpointId, inner);
  EXPECT_FALSE(debugger.RunControlArmed());
  debugger.CancelRunControl();
}

TEST(DebuggerRunControl, StepOutAndRunTo) {
  // Step Out of inner returns into sub; Step Out of sub (with a word pushed)
  // comes back after the CALL in the main loop.
  TDebugMachine m(Main), reference(Main);
  m.SingleStepTo(m.At(Inner));
  TDebugger debugger(m.Cpu, m.Memory);
  debugger.StepOut();
  m.Cpu.Step(kLongSlice);
  std::optional<TDebugStop> stop = debugger.TakeStop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->Reason, EStopReason::StepDone);
  reference.SingleStepTo(reference.At(Inner));
  reference.Cpu.Step(2);  // NOP, RET
  EXPECT_EQ(m.State(), reference.State());

  debugger.StepOut();
  m.Cpu.Step(kLongSlice);
  ASSERT_TRUE(debugger.TakeStop());
  // The second Step Out ends after the main loop's CALL, which is followed by RstSite.
  reference.SingleStepTo(reference.At(RstSite));
  EXPECT_EQ(m.State(), reference.State());

  // Run to: before the instruction there; to where it stands: once round.
  debugger.RunTo(m.At(OutSite));
  m.Cpu.Step(kLongSlice);
  stop = debugger.TakeStop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->Reason, EStopReason::StepDone);
  reference.SingleStepTo(reference.At(OutSite));
  EXPECT_EQ(m.State(), reference.State());
  // Run to the address where PC already stands goes once round the loop, as the reference's one
  // step before seeking shows.
  debugger.RunTo(m.At(OutSite));
  m.Cpu.Step(kLongSlice);
  ASSERT_TRUE(debugger.TakeStop());
  reference.Cpu.Step(1);
  reference.SingleStepTo(reference.At(OutSite));
  EXPECT_EQ(m.State(), reference.State());
}

// --- History and trace ---------------------------------------------------------------------

TEST(DebuggerHistory, KeepsTheLastInstructionsWithRegistersAfter) {
  TDebugMachine m(Main), reference(Main);
  TDebugger debugger(m.Cpu, m.Memory);
  EXPECT_EQ(debugger.HistoryDepth(), TDebugger::DefaultHistoryDepth);
  debugger.SetHistoryDepth(16);
  // The sink gets every executed instruction, while the history keeps only the last 16.
  std::vector<THistoryEntry> traced;
  debugger.SetTraceSink([&](const THistoryEntry& e) { traced.push_back(e); });
  m.Cpu.Step(5000);
  // One step per call on a machine without a debugger gives the expected
  // records.
  std::vector<THistoryEntry> expected;
  while (reference.Cpu.InstructionCount < 5000) {
    THistoryEntry e;
    // Each record holds the clock count and PC from before its instruction and the registers from
    // after it.
    e.Clocks = reference.Cpu.TotalClocks;
    e.Pc = reference.Cpu.Regs.PC;
    reference.Cpu.Step(1);
    e.After = reference.Cpu.Regs;
    expected.push_back(e);
  }
  ASSERT_EQ(traced.size(), expected.size());
  const std::vector<THistoryEntry> history = debugger.History();
  ASSERT_EQ(history.size(), 16u);
  for (size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n);
    const THistoryEntry& e = expected[n];
    ASSERT_EQ(traced[n].Pc, e.Pc);
    ASSERT_EQ(traced[n].Clocks, e.Clocks);
    ASSERT_EQ(traced[n].After.AF, e.After.AF);
    ASSERT_EQ(traced[n].After.HL, e.After.HL);
    ASSERT_EQ(traced[n].After.SP, e.After.SP);
    ASSERT_EQ(traced[n].After.PC, e.After.PC);
  }
  // The history lists oldest first, so entry n matches the n-th of the last 16 traced.
  for (size_t n = 0; n < 16; ++n) EXPECT_EQ(history[n].Clocks, traced[traced.size() - 16 + n].Clocks);
  // The bytes and length of a CALL.
  const uint16_t call = m.At(CallSite);
  const auto it =
      std::find_if(traced.begin(), traced.end(), [&](const THistoryEntry& e) { return e.Pc == call; });
  ASSERT_NE(it, traced.end());
  // Length and Bytes hold the whole instruction: opcode 0xCD, then Sub's address low byte first.
  EXPECT_EQ(it->Length, 3);
  EXPECT_EQ(it->Bytes[0], 0xCD);
  EXPECT_EQ(it->Bytes[1] | (it->Bytes[2] << 8), m.At(Sub));
  // PhysicalPc equals the logical address here.
  EXPECT_EQ(it->PhysicalPc, call);

  // A new depth empties it; 0 switches it off.
  debugger.SetHistoryDepth(4);
  EXPECT_TRUE(debugger.History().empty());
  m.Cpu.Step(2);
  EXPECT_EQ(debugger.History().size(), 2u);
  debugger.ClearHistory();
  EXPECT_TRUE(debugger.History().empty());
  debugger.SetTraceSink({});
  debugger.SetHistoryDepth(0);
  m.Cpu.Step(100);
  EXPECT_TRUE(debugger.History().empty());
  // With depth 0, the sink cleared and no breakpoints, the processor has no break map.
  EXPECT_EQ(m.Cpu.DebugBreakMap, nullptr);
  EXPECT_THROW(debugger.SetHistoryDepth(TDebugger::MaxHistoryDepth + 1), std::invalid_argument);
}

TEST(DebuggerHistory, RecordsInstructionsOfWholeStepsToo) {
  // Interrupts make whole steps; the history still holds every instruction
  // and never the halted clocks.
  TDebugMachine m(IrqMain);
  TDebugger debugger(m.Cpu, m.Memory);
  uint64_t traced = 0;
  debugger.SetTraceSink([&](const THistoryEntry&) { ++traced; });
  m.Cpu.Step(200000);
  EXPECT_EQ(traced, m.Cpu.InstructionCount);
  // The handler counting more than three ticks shows that interrupts were taken.
  EXPECT_GT(m.Memory.ReadByte(m.At(Ticks)), 3);
}

// --- Texts -------------------------------------------------------------------------------

TEST(DebuggerText, GermanStopTexts) {
  // The texts use a symbol name for an address the table holds and hex otherwise: memory addresses
  // in five digits (0C000), ports and PCs in four.
  TSymbolTable symbols;
  symbols.Add("start", 0x0100);
  TDebugStop s;
  s.Reason = EStopReason::Breakpoint;
  s.Pc = 0x8123;
  EXPECT_EQ(StopTextGerman(s), "Haltepunkt bei 8123");
  s.Pc = 0x0100;
  EXPECT_EQ(StopTextGerman(s, &symbols), "Haltepunkt bei start");
  s.Reason = EStopReason::Watchpoint;
  s.Pc = 0x0123;
  s.Access = AccessWrite;
  s.Address = 0x0C000;
  s.Value = 0x3F;
  s.InstructionPc = 0x0100;
  EXPECT_EQ(StopTextGerman(s, &symbols),
            "Überwachung: Schreiben auf 0C000 (Wert 3F) durch Befehl bei start, weiter bei 0123");
  s.InstructionPc.reset();
  // Without InstructionPc, the access is described as made while an interrupt was being taken.
  EXPECT_EQ(StopTextGerman(s),
            "Überwachung: Schreiben auf 0C000 (Wert 3F) beim Annehmen eines Interrupts, weiter bei 0123");
  s.Access = AccessRead;
  s.ByDma = true;
  // ByDma replaces the instruction part of the text with the DMA.
  EXPECT_EQ(StopTextGerman(s), "Überwachung: Lesen von 0C000 (Wert 3F) durch DMA, weiter bei 0123");
  s.ByDma = false;
  // Io switches the wording to port input and output.
  s.Io = true;
  s.Address = 0x1280;
  s.InstructionPc = 0x0121;
  EXPECT_EQ(StopTextGerman(s),
            "Überwachung: Eingabe von Port 1280 (Wert 3F) durch Befehl bei 0121, weiter bei 0123");
  s.Access = AccessWrite;
  EXPECT_EQ(StopTextGerman(s),
            "Überwachung: Ausgabe an Port 1280 (Wert 3F) durch Befehl bei 0121, weiter bei 0123");
  s.Reason = EStopReason::Trap;
  s.Pc = 0;
  s.InstructionPc = 0x0100;
  EXPECT_EQ(StopTextGerman(s, &symbols), "TRAP: undefinierter Befehl bei start, weiter bei 0000");
  s.Reason = EStopReason::StepDone;
  s.Pc = 0x0123;
  EXPECT_EQ(StopTextGerman(s), "Angehalten bei 0123");
}

TEST(Debugger, OnePerProcessorAndDetachedWhenDestroyed) {
  TDebugMachine m(Main);
  {
    TDebugger debugger(m.Cpu, m.Memory);
    // A watch over the whole 1 MB physical space turns on the watched-memory flag, which
    // destruction must turn off.
    debugger.Add(Watch(EBreakKind::Memory, 0, 0xFFFFF, AccessReadWrite));
    // A second debugger for the same processor throws while the first is attached.
    EXPECT_THROW(TDebugger(m.Cpu, m.Memory), std::logic_error);
  }
  // Once destroyed, the debugger leaves no hooks, break map or memory watch on the processor, and
  // a new one can attach.
  EXPECT_EQ(m.Cpu.DebugHooks, nullptr);
  EXPECT_EQ(m.Cpu.DebugBreakMap, nullptr);
  EXPECT_FALSE(m.Cpu.DebugWatchMemory);
  TDebugger again(m.Cpu, m.Memory);
}

}  // namespace
