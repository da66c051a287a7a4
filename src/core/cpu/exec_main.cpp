// The unprefixed instruction page and the hand-over to the prefix pages.
//
// Notation: r = B C D E H L (HL) A by the z or y field; rr = BC DE HL SP and
// qq = BC DE HL AF by the p field; cc = NZ Z NC C PO PE P M by the y field;
// n = immediate byte, nn = immediate word (low byte first), e = signed
// displacement. Every memory and I/O access goes through the access
// primitives, which charge the wait states.

#include <algorithm>
#include <array>
#include <utility>

#include "cpu/alu.h"
#include "cpu/cycle_tables.h"
#include "cpu/exec_decode.h"
#include "cpu/z180_cpu.h"

// The page's regular opcodes share a handler template, instantiated per
// opcode byte; KESTREL_CASE and KESTREL_END say what each entry becomes.
#undef KESTREL_OP
#define KESTREL_OP(op, Handler)                \
  KESTREL_CASE(op) Handler<op, kWaits>(*this); \
  KESTREL_END

namespace {

using decode::kMemoryOperand;

using namespace cycles::unprefixed;

// Opcodes whose handler never changes the cycle counts of its table: all
// but the prefixes (their page sets the whole instruction's) and the
// conditionals.
constexpr std::array<bool, 256> kFixedCycles = [] {
  std::array<bool, 256> fixed{};
  for (unsigned op = 0; op < 256; ++op)
    fixed[op] = kMachineCycles[op] != 0 && kMachineCyclesNotTaken[op] == 0;
  return fixed;
}();

// Wait states charged by count only where the cycle counts are fixed too.
static_assert([] {
  for (unsigned op = 0; op < 256; ++op)
    if (kMemoryAccesses[op] != 0 && !kFixedCycles[op]) return false;
  return true;
}());

template <uint8_t Op>
void NotTaken(TZ180Cpu& cpu) {
  static_assert(kMachineCyclesNotTaken[Op] != 0, "opcode has no not-taken cycle count");
  cpu.MachineCycles = kMachineCyclesNotTaken[Op];
  cpu.ClockCycles = kClockCyclesNotTaken[Op];
}

// --- 8-bit loads ---------------------------------------------------------------

// LD r,r' / LD r,(HL) / LD (HL),r (40-7F; 76 is HALT).
template <uint8_t Op, bool W>
void LoadRegister(TZ180Cpu& cpu) {
  constexpr unsigned dst = decode::Y(Op), src = decode::Z(Op);
  static_assert(!(dst == kMemoryOperand && src == kMemoryOperand), "76 is HALT");
  if constexpr (src == kMemoryOperand)
    cpu.Regs.Set8(dst, cpu.ReadMemory<W>(cpu.Regs.HL));
  else if constexpr (dst == kMemoryOperand)
    cpu.WriteMemory<W>(cpu.Regs.HL, cpu.Regs.Get8(src));
  else
    cpu.Regs.Set8(dst, cpu.Regs.Get8(src));
}

// LD r,n / LD (HL),n.
template <uint8_t Op, bool W>
void LoadImmediate(TZ180Cpu& cpu) {
  constexpr unsigned dst = decode::Y(Op);
  const uint8_t n = cpu.FetchByte<W>();
  if constexpr (dst == kMemoryOperand)
    cpu.WriteMemory<W>(cpu.Regs.HL, n);
  else
    cpu.Regs.Set8(dst, n);
}

// --- 8-bit arithmetic -------------------------------------------------------------

// ALU A,r / ALU A,(HL) (80-BF): the y field picks the operation.
template <uint8_t Op, bool W>
void AluRegister(TZ180Cpu& cpu) {
  constexpr unsigned src = decode::Z(Op);
  const uint8_t v = src == kMemoryOperand ? cpu.ReadMemory<W>(cpu.Regs.HL) : cpu.Regs.Get8(src);
  alu::Alu8(cpu.Regs, decode::Y(Op), v);
}

// ALU A,n (C6, CE, ... FE).
template <uint8_t Op, bool W>
void AluImmediate(TZ180Cpu& cpu) {
  alu::Alu8(cpu.Regs, decode::Y(Op), cpu.FetchByte<W>());
}

// INC r / DEC r (z = 4 / 5), and on (HL) read, change, write back.
template <uint8_t Op, bool W>
void IncDecRegister(TZ180Cpu& cpu) {
  constexpr unsigned reg = decode::Y(Op);
  constexpr bool dec = decode::Z(Op) == 5;
  uint8_t v = reg == kMemoryOperand ? cpu.ReadMemory<W>(cpu.Regs.HL) : cpu.Regs.Get8(reg);
  if constexpr (dec)
    alu::Dec8(cpu.Regs, v);
  else
    alu::Inc8(cpu.Regs, v);
  if constexpr (reg == kMemoryOperand)
    cpu.WriteMemory<W>(cpu.Regs.HL, v);
  else
    cpu.Regs.Set8(reg, v);
}

// --- 16-bit loads and arithmetic --------------------------------------------------

template <uint8_t Op, bool W>
void LoadPairImmediate(TZ180Cpu& cpu) {  // LD rr,nn
  decode::RegisterPair(cpu.Regs, decode::P(Op)) = cpu.FetchWord<W>();
}

template <uint8_t Op, bool W>
void IncPair(TZ180Cpu& cpu) {  // INC rr: no flags
  uint16_t& rr = decode::RegisterPair(cpu.Regs, decode::P(Op));
  rr = uint16_t(rr + 1);
}

template <uint8_t Op, bool W>
void DecPair(TZ180Cpu& cpu) {  // DEC rr: no flags
  uint16_t& rr = decode::RegisterPair(cpu.Regs, decode::P(Op));
  rr = uint16_t(rr - 1);
}

template <uint8_t Op, bool W>
void AddHLPair(TZ180Cpu& cpu) {  // ADD HL,rr
  alu::AddHL(cpu.Regs, decode::RegisterPair(cpu.Regs, decode::P(Op)));
}

template <uint8_t Op, bool W>
void Push(TZ180Cpu& cpu) {  // PUSH qq
  cpu.PushWord<W>(decode::StackPair(cpu.Regs, decode::P(Op)));
}

template <uint8_t Op, bool W>
void Pop(TZ180Cpu& cpu) {  // POP qq; POP AF loads all eight bits of F
  decode::StackPair(cpu.Regs, decode::P(Op)) = cpu.PopWord<W>();
}

// --- Jumps, calls and returns -----------------------------------------------------

template <uint8_t Op, bool W>
void JumpRelativeConditional(TZ180Cpu& cpu) {  // JR cc,e: only NZ Z NC C exist
  const int8_t e = int8_t(cpu.FetchByte<W>());
  if (decode::Condition(cpu.Regs, decode::Y(Op) - 4))
    cpu.Regs.PC = uint16_t(cpu.Regs.PC + e);
  else
    NotTaken<Op>(cpu);
}

// JP cc,nn: the high address byte is skipped unread when the condition fails.
template <uint8_t Op, bool W>
void JumpConditional(TZ180Cpu& cpu) {
  const uint8_t lo = cpu.FetchByte<W>();
  if (decode::Condition(cpu.Regs, decode::Y(Op))) {
    cpu.Regs.PC = uint16_t(lo | (cpu.FetchByte<W>() << 8));
  } else {
    cpu.Regs.PC = uint16_t(cpu.Regs.PC + 1);
    NotTaken<Op>(cpu);
  }
}

// CALL cc,nn: as JP cc,nn, then the return address is pushed.
template <uint8_t Op, bool W>
void CallConditional(TZ180Cpu& cpu) {
  const uint8_t lo = cpu.FetchByte<W>();
  if (decode::Condition(cpu.Regs, decode::Y(Op))) {
    const uint16_t target = uint16_t(lo | (cpu.FetchByte<W>() << 8));
    cpu.PushWord<W>(cpu.Regs.PC);
    cpu.Regs.PC = target;
  } else {
    cpu.Regs.PC = uint16_t(cpu.Regs.PC + 1);
    NotTaken<Op>(cpu);
  }
}

// RET cc: no stack access when the condition fails.
template <uint8_t Op, bool W>
void ReturnConditional(TZ180Cpu& cpu) {
  if (decode::Condition(cpu.Regs, decode::Y(Op)))
    cpu.Regs.PC = cpu.PopWord<W>();
  else
    NotTaken<Op>(cpu);
}

template <uint8_t Op, bool W>
void Restart(TZ180Cpu& cpu) {  // RST p: p = y * 8
  cpu.PushWord<W>(cpu.Regs.PC);
  cpu.Regs.PC = uint16_t(decode::Y(Op) * 8);
}

}  // namespace

[[gnu::flatten, gnu::always_inline]] inline void TZ180Cpu::ExecuteInstructionInline() {
  const uint8_t op = FetchOpcode();
  MachineCycles = kMachineCycles[op];
  ClockCycles = kClockCycles[op];
  TZ180Registers& r = Regs;

  switch (op) {
#define KESTREL_CASE(op) \
  case op: {             \
    [[maybe_unused]] constexpr bool kWaits = true;
#define KESTREL_END \
  }                 \
  break;
#include "cpu/exec_main_page.inc"
#undef KESTREL_CASE
#undef KESTREL_END
  }
}

// The entry for callers outside Step, which may have changed the memory
// since the last step.
void TZ180Cpu::ExecuteInstruction() {
  SyncMemoryLayout();
  ExecuteInstructionInline();
  SyncR();
}

// Step holds the unprefixed page a second time, threaded: every handler ends
// with its own check of the step's clocks and its own jump to the next
// opcode's handler, so the branch predictor sees one indirect jump per
// handler instead of one shared by all.
//
// Most steps are plain: an instruction runs, its clocks join the peripherals'
// arrears, and nothing else of the step can happen (no DMA, no halt, no
// interrupt to accept). Those run threaded, doing nothing else; a step that
// may need more (StepHorizon reached) finishes the full way, and steps that
// begin in a special state (halted, DMA, an acceptable interrupt) run whole
// from the start.
// With a debugger's break map set, Step runs the same loop with a check
// before every instruction (a byte of the map: a marked address asks the
// debugger) and the history's records; otherwise the plain loop, untouched.
void TZ180Cpu::Step(uint32_t count) {
  if (DebugHooks) [[unlikely]] {
    DebugHooks->StepBegins();
    if (DebugBreakMap)
      StepLoop<true>(count);
    else
      StepLoop<false>(count);
    DebugHooks->StepEnds();
    return;
  }
  StepLoop<false>(count);
}

// Kept out of the loop: marked addresses are rare.
[[gnu::noinline]] bool TZ180Cpu::DebugStopBefore() { return DebugHooks->BeforeInstruction(); }

template <bool Checked>
void TZ180Cpu::StepLoop(uint32_t count) {
  SyncMemoryLayout();
  StopRequested = false;
  Stepping = true;
  // The peripherals and the state may have been changed from outside since
  // the last call.
  UpdateHorizon();
  // Held in locals: the debugger changes neither during a call, and the
  // handlers' byte stores would otherwise make every test reload them.
  [[maybe_unused]] const uint8_t* const breakMap = DebugBreakMap;
  [[maybe_unused]] const bool recording = Checked && DebugRecording;
  while (count != 0) {
    // Every step that starts an instruction, on any path, passes here first
    // or through the checked dispatch below.
    if constexpr (Checked) {
      const uint16_t pc = Regs.PC;
      if ((breakMap[pc] & kBreakMapAsk) && !NextStepIdle() && DebugStopBefore()) break;
    }
    if (StepHorizon == 0 && NeedsFullStep()) {
      // Halted with nothing else to do, a step is one clock that only joins
      // the arrears; such steps up to the peripherals' horizon go at once.
      if (Halted && HaltPending && Sleeping == SleepPending && !(IFF1 && InterruptRequests) &&
          (Sleeping || !(Io.DSTAT & 0x01)) && PendingClocks + 1 < RequestHorizon) {
        const uint32_t idle = std::min(count, RequestHorizon - PendingClocks - 1);
        MachineCycles = 1;
        PendingClocks += idle;
        count -= idle;
        continue;
      }
      if (FullStep()) break;
      --count;
      continue;
    }
    uint32_t left = count;
    bool stop = false;
    TZ180Registers& r = Regs;
    uint8_t op = 0;
    // The last instruction's cycle counts and wait states, where its
    // handler left them unstored.
    const auto FixCycles = [this](uint8_t last) {
      if (kFixedCycles[last]) {
        MachineCycles = kMachineCycles[last];
        ClockCycles = kClockCycles[last];
      }
      if (kMemoryAccesses[last] != 0) WaitCycles = kMemoryAccesses[last] * MemoryWaits;
    };

    // clang-format off
#define KESTREL_LABEL_ROW(h)                                                    \
    &&Op_0x##h##0, &&Op_0x##h##1, &&Op_0x##h##2, &&Op_0x##h##3, &&Op_0x##h##4, \
    &&Op_0x##h##5, &&Op_0x##h##6, &&Op_0x##h##7, &&Op_0x##h##8, &&Op_0x##h##9, \
    &&Op_0x##h##A, &&Op_0x##h##B, &&Op_0x##h##C, &&Op_0x##h##D, &&Op_0x##h##E, \
    &&Op_0x##h##F
    static const void* const kHandlers[256] = {
        KESTREL_LABEL_ROW(0), KESTREL_LABEL_ROW(1), KESTREL_LABEL_ROW(2), KESTREL_LABEL_ROW(3),
        KESTREL_LABEL_ROW(4), KESTREL_LABEL_ROW(5), KESTREL_LABEL_ROW(6), KESTREL_LABEL_ROW(7),
        KESTREL_LABEL_ROW(8), KESTREL_LABEL_ROW(9), KESTREL_LABEL_ROW(A), KESTREL_LABEL_ROW(B),
        KESTREL_LABEL_ROW(C), KESTREL_LABEL_ROW(D), KESTREL_LABEL_ROW(E), KESTREL_LABEL_ROW(F)};
#undef KESTREL_LABEL_ROW
// Step 1 of the next plain step: fetch and go to the opcode's handler, which
// charges the fetch's wait states.
#define KESTREL_FETCH           \
    op = FetchOpcode<false>();  \
    goto* kHandlers[op];
// Checked, the history's record of the last instruction ends (the
// registers after it are those before this one), a marked PC asks the
// debugger, and the record of this instruction begins.
#define KESTREL_DISPATCH                                                          \
    if constexpr (Checked) {                                                      \
      if (const uint8_t mark = breakMap[r.PC]) [[unlikely]] {                     \
        if (mark & kBreakMapRecord) DebugRecordEnd();                             \
        if ((mark & kBreakMapAsk) && DebugStopBefore()) goto stop_before;         \
        if (mark & kBreakMapRecord) DebugRecordBegin();                           \
      }                                                                           \
    }                                                                             \
    KESTREL_FETCH
// Each handler knows its opcode, so its cycle counts are constants here.
// Where the handler cannot change them they stay constants, and so do the
// wait states where its memory accesses are always the same: nothing in the
// step reads them, and FixCycles stores them where the step is left.
#define KESTREL_CASE(op)                                 \
    Op_##op: {                                           \
      constexpr uint8_t kOp = op;                        \
      constexpr bool kWaits = kMemoryAccesses[kOp] == 0; \
      if constexpr (kWaits) WaitCycles = MemoryWaits;    \
      if constexpr (!kFixedCycles[kOp]) {                \
        MachineCycles = kMachineCycles[kOp];             \
        ClockCycles = kClockCycles[kOp];                 \
      }
// The end of a plain step: its clocks join the arrears unless they reach the
// horizon, where the step finishes the full way.
#define KESTREL_END                                                                 \
      {                                                                             \
        const uint32_t clocks =                                                     \
            kWaits ? (kFixedCycles[kOp] ? kClockCycles[kOp] : ClockCycles) + WaitCycles \
                   : kClockCycles[kOp] + kMemoryAccesses[kOp] * MemoryWaits;        \
        if (PendingClocks + clocks >= StepHorizon) [[unlikely]] goto finish;        \
        PendingClocks += clocks;                                                    \
        if (--left == 0) goto last;                                                 \
        KESTREL_DISPATCH                                                            \
      }                                                                             \
    }
// The ED prefix. A block instruction that repeats goes on with its rounds
// in RunBlockRounds rather than through the dispatch, which would only fetch
// the same two bytes and call the same handler again. Checked, only where
// its address is unmarked: there the dispatch would do nothing more.
#define KESTREL_ED_PREFIX                                                     \
    KESTREL_CASE(0xED) {                                                      \
      const uint8_t edOp = FetchOpcode();                                     \
      const uint16_t after = r.PC;                                            \
      kEdPage[edOp](*this);                                                   \
      bool rounds = (edOp & 0xF6) == 0xB0 && r.PC == uint16_t(after - 2);     \
      if constexpr (Checked) rounds = !recording && rounds && !breakMap[r.PC]; \
      if (rounds) {                                                           \
        switch (RunBlockRounds(edOp, left)) {                                 \
          case TRoundsEnd::Finish: goto finish;                               \
          case TRoundsEnd::Last: goto last;                                   \
          case TRoundsEnd::Dispatch: goto next;                               \
        }                                                                     \
      }                                                                       \
    } KESTREL_END
    // clang-format on

    // The first instruction was checked above.
    if constexpr (Checked)
      if (recording) DebugRecordBegin();
    KESTREL_FETCH
#include "cpu/exec_main_page.inc"
  next:  // after block rounds
    KESTREL_DISPATCH
#undef KESTREL_ED_PREFIX
#undef KESTREL_CASE
#undef KESTREL_END
#undef KESTREL_DISPATCH
#undef KESTREL_FETCH

  finish:
    if constexpr (Checked)
      if (recording) DebugRecordEnd();
    FixCycles(op);
    ClockCycles += WaitCycles;
    --left;
    stop = FinishStep();
    goto done;
  last:
    if constexpr (Checked)
      if (recording) DebugRecordEnd();
    FixCycles(op);
    goto done;
  stop_before:
    __attribute__((unused));  // the plain loop never comes here
    // An instruction the debugger stopped before: nothing of it has run.
    FixCycles(op);
    stop = true;
  done:
    InstructionCount += count - left;
    count = stop ? 0 : left;
  }
  ClockCycles = 0;
  SyncR();
  PayPendingClocks();  // between calls the peripherals are always up to date
  Stepping = false;
}

// One whole step, whatever the state: an instruction, or one idle clock while
// halted or while a channel-0 burst holds the bus. True when Step must end.
bool TZ180Cpu::FullStep() {
  if (Dma0Held) {
    // The rest of a burst a debugger stop interrupted: the step's clock was
    // counted when it began.
    Dma0Held = false;
    MachineCycles = 1;
    ClockCycles = 0;
  } else if (Halted || (Dma0Burst && Dma0BurstActive())) {
    MachineCycles = 1;
    ClockCycles = 1;
  } else {
    WaitCycles = 0;
    if (DebugRecording) [[unlikely]]
      DebugRecordBegin();
    ExecuteInstructionInline();
    if (DebugRecording) [[unlikely]]
      DebugRecordEnd();
    ClockCycles += WaitCycles;
    ++InstructionCount;
  }
  return FinishStep();
}

// The rest of a step after its instruction, whose clocks are in ClockCycles.
// True when Step must end after it.
[[gnu::noinline]] bool TZ180Cpu::FinishStep() {
  bool stop = false;
  // 2. DMA, suspended while sleeping.
  if (!Sleeping && (Io.DSTAT & 0x01)) RunDma();
  // 3. The peripherals run for the step's clocks.
  PendingClocks += ClockCycles;
  ClockCycles = 0;
  if (PendingClocks >= RequestHorizon) {
    FlushPeripherals();
    // A stop asked for during this step ends the call once the step is whole.
    stop = StopRequested || TotalClocks >= StopAtClock;
  }
  // A burst held by a debugger stop: the step goes on with the next call.
  if (Dma0Held) [[unlikely]] {
    StepHorizon = 0;
    return stop;
  }
  // 4. At most one on-chip interrupt (a debugger may stop at it).
  if (IFF1 && InterruptRequests) {
    AcceptInterrupt();
    stop = stop || StopRequested;
  }
  // 5. HALT and SLEEP take effect at the end of their step.
  Halted = HaltPending;
  Sleeping = SleepPending;
  StepHorizon = NeedsFullStep() ? 0 : RequestHorizon;
  return stop;
}
