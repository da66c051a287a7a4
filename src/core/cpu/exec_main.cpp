// The unprefixed instruction page and the hand-over to the prefix pages.
//
// Notation: r = B C D E H L (HL) A by the z or y field; rr = BC DE HL SP and
// qq = BC DE HL AF by the p field; cc = NZ Z NC C PO PE P M by the y field;
// n = immediate byte, nn = immediate word (low byte first), e = signed
// displacement. Every memory and I/O access goes through the access
// primitives, which charge the wait states.

#include <array>
#include <utility>

#include "cpu/alu.h"
#include "cpu/cycle_tables.h"
#include "cpu/exec_decode.h"
#include "cpu/z180_cpu.h"

namespace {

using decode::kMemoryOperand;

using namespace cycles::unprefixed;

template <uint8_t Op>
void NotTaken(TZ180Cpu& cpu) {
  static_assert(kMachineCyclesNotTaken[Op] != 0, "opcode has no not-taken cycle count");
  cpu.MachineCycles = kMachineCyclesNotTaken[Op];
  cpu.ClockCycles = kClockCyclesNotTaken[Op];
}

// --- 8-bit loads ---------------------------------------------------------------

// LD r,r' / LD r,(HL) / LD (HL),r (40-7F; 76 is HALT).
template <uint8_t Op>
void LoadRegister(TZ180Cpu& cpu) {
  constexpr unsigned dst = decode::Y(Op), src = decode::Z(Op);
  static_assert(!(dst == kMemoryOperand && src == kMemoryOperand), "76 is HALT");
  if constexpr (src == kMemoryOperand)
    cpu.Regs.Set8(dst, cpu.ReadMemory(cpu.Regs.HL));
  else if constexpr (dst == kMemoryOperand)
    cpu.WriteMemory(cpu.Regs.HL, cpu.Regs.Get8(src));
  else
    cpu.Regs.Set8(dst, cpu.Regs.Get8(src));
}

// LD r,n / LD (HL),n.
template <uint8_t Op>
void LoadImmediate(TZ180Cpu& cpu) {
  constexpr unsigned dst = decode::Y(Op);
  const uint8_t n = cpu.FetchByte();
  if constexpr (dst == kMemoryOperand)
    cpu.WriteMemory(cpu.Regs.HL, n);
  else
    cpu.Regs.Set8(dst, n);
}

// --- 8-bit arithmetic -------------------------------------------------------------

// ALU A,r / ALU A,(HL) (80-BF): the y field picks the operation.
template <uint8_t Op>
void AluRegister(TZ180Cpu& cpu) {
  constexpr unsigned src = decode::Z(Op);
  const uint8_t v = src == kMemoryOperand ? cpu.ReadMemory(cpu.Regs.HL) : cpu.Regs.Get8(src);
  alu::Alu8(cpu.Regs, decode::Y(Op), v);
}

// ALU A,n (C6, CE, ... FE).
template <uint8_t Op>
void AluImmediate(TZ180Cpu& cpu) {
  alu::Alu8(cpu.Regs, decode::Y(Op), cpu.FetchByte());
}

// INC r / DEC r (z = 4 / 5), and on (HL) read, change, write back.
template <uint8_t Op>
void IncDecRegister(TZ180Cpu& cpu) {
  constexpr unsigned reg = decode::Y(Op);
  constexpr bool dec = decode::Z(Op) == 5;
  uint8_t v = reg == kMemoryOperand ? cpu.ReadMemory(cpu.Regs.HL) : cpu.Regs.Get8(reg);
  if constexpr (dec)
    alu::Dec8(cpu.Regs, v);
  else
    alu::Inc8(cpu.Regs, v);
  if constexpr (reg == kMemoryOperand)
    cpu.WriteMemory(cpu.Regs.HL, v);
  else
    cpu.Regs.Set8(reg, v);
}

// --- 16-bit loads and arithmetic --------------------------------------------------

template <uint8_t Op>
void LoadPairImmediate(TZ180Cpu& cpu) {  // LD rr,nn
  decode::RegisterPair(cpu.Regs, decode::P(Op)) = cpu.FetchWord();
}

template <uint8_t Op>
void IncPair(TZ180Cpu& cpu) {  // INC rr: no flags
  uint16_t& rr = decode::RegisterPair(cpu.Regs, decode::P(Op));
  rr = uint16_t(rr + 1);
}

template <uint8_t Op>
void DecPair(TZ180Cpu& cpu) {  // DEC rr: no flags
  uint16_t& rr = decode::RegisterPair(cpu.Regs, decode::P(Op));
  rr = uint16_t(rr - 1);
}

template <uint8_t Op>
void AddHLPair(TZ180Cpu& cpu) {  // ADD HL,rr
  alu::AddHL(cpu.Regs, decode::RegisterPair(cpu.Regs, decode::P(Op)));
}

template <uint8_t Op>
void Push(TZ180Cpu& cpu) {  // PUSH qq
  cpu.PushWord(decode::StackPair(cpu.Regs, decode::P(Op)));
}

template <uint8_t Op>
void Pop(TZ180Cpu& cpu) {  // POP qq; POP AF loads all eight bits of F
  decode::StackPair(cpu.Regs, decode::P(Op)) = cpu.PopWord();
}

// --- Jumps, calls and returns -----------------------------------------------------

template <uint8_t Op>
void JumpRelativeConditional(TZ180Cpu& cpu) {  // JR cc,e: only NZ Z NC C exist
  const int8_t e = int8_t(cpu.FetchByte());
  if (decode::Condition(cpu.Regs, decode::Y(Op) - 4))
    cpu.Regs.PC = uint16_t(cpu.Regs.PC + e);
  else
    NotTaken<Op>(cpu);
}

// JP cc,nn: the high address byte is skipped unread when the condition fails.
template <uint8_t Op>
void JumpConditional(TZ180Cpu& cpu) {
  const uint8_t lo = cpu.FetchByte();
  if (decode::Condition(cpu.Regs, decode::Y(Op))) {
    cpu.Regs.PC = uint16_t(lo | (cpu.FetchByte() << 8));
  } else {
    cpu.Regs.PC = uint16_t(cpu.Regs.PC + 1);
    NotTaken<Op>(cpu);
  }
}

// CALL cc,nn: as JP cc,nn, then the return address is pushed.
template <uint8_t Op>
void CallConditional(TZ180Cpu& cpu) {
  const uint8_t lo = cpu.FetchByte();
  if (decode::Condition(cpu.Regs, decode::Y(Op))) {
    const uint16_t target = uint16_t(lo | (cpu.FetchByte() << 8));
    cpu.PushWord(cpu.Regs.PC);
    cpu.Regs.PC = target;
  } else {
    cpu.Regs.PC = uint16_t(cpu.Regs.PC + 1);
    NotTaken<Op>(cpu);
  }
}

// RET cc: no stack access when the condition fails.
template <uint8_t Op>
void ReturnConditional(TZ180Cpu& cpu) {
  if (decode::Condition(cpu.Regs, decode::Y(Op)))
    cpu.Regs.PC = cpu.PopWord();
  else
    NotTaken<Op>(cpu);
}

template <uint8_t Op>
void Restart(TZ180Cpu& cpu) {  // RST p: p = y * 8
  cpu.PushWord(cpu.Regs.PC);
  cpu.Regs.PC = uint16_t(decode::Y(Op) * 8);
}

}  // namespace

[[gnu::flatten, gnu::always_inline]] inline void TZ180Cpu::ExecuteInstructionInline() {
  const uint8_t op = FetchOpcode();
  MachineCycles = kMachineCycles[op];
  ClockCycles = kClockCycles[op];
  TZ180Registers& r = Regs;

  // clang-format off
  switch (op) {
    // --- 00-3F ---------------------------------------------------------------------
    case 0x00: break;  // NOP
    KESTREL_OP(0x01, LoadPairImmediate)  // LD BC,nn
    case 0x02: WriteMemory(r.BC, r.A()); break;  // LD (BC),A
    KESTREL_OP(0x03, IncPair)         // INC BC
    KESTREL_OP(0x04, IncDecRegister)  // INC B
    KESTREL_OP(0x05, IncDecRegister)  // DEC B
    KESTREL_OP(0x06, LoadImmediate)   // LD B,n
    case 0x07: alu::Rlca(r); break;   // RLCA
    case 0x08: std::swap(r.AF, r.AF_); break;  // EX AF,AF'
    KESTREL_OP(0x09, AddHLPair)       // ADD HL,BC
    case 0x0A: r.SetA(ReadMemory(r.BC)); break;  // LD A,(BC)
    KESTREL_OP(0x0B, DecPair)         // DEC BC
    KESTREL_OP(0x0C, IncDecRegister)  // INC C
    KESTREL_OP(0x0D, IncDecRegister)  // DEC C
    KESTREL_OP(0x0E, LoadImmediate)   // LD C,n
    case 0x0F: alu::Rrca(r); break;   // RRCA

    case 0x10: {  // DJNZ e
      const int8_t e = int8_t(FetchByte());
      r.SetB(uint8_t(r.B() - 1));
      if (r.B() != 0)
        r.PC = uint16_t(r.PC + e);
      else
        NotTaken<0x10>(*this);
      break;
    }
    KESTREL_OP(0x11, LoadPairImmediate)  // LD DE,nn
    case 0x12: WriteMemory(r.DE, r.A()); break;  // LD (DE),A
    KESTREL_OP(0x13, IncPair)         // INC DE
    KESTREL_OP(0x14, IncDecRegister)  // INC D
    KESTREL_OP(0x15, IncDecRegister)  // DEC D
    KESTREL_OP(0x16, LoadImmediate)   // LD D,n
    case 0x17: alu::Rla(r); break;    // RLA
    case 0x18: {                      // JR e
      const int8_t e = int8_t(FetchByte());
      r.PC = uint16_t(r.PC + e);
      break;
    }
    KESTREL_OP(0x19, AddHLPair)       // ADD HL,DE
    case 0x1A: r.SetA(ReadMemory(r.DE)); break;  // LD A,(DE)
    KESTREL_OP(0x1B, DecPair)         // DEC DE
    KESTREL_OP(0x1C, IncDecRegister)  // INC E
    KESTREL_OP(0x1D, IncDecRegister)  // DEC E
    KESTREL_OP(0x1E, LoadImmediate)   // LD E,n
    case 0x1F: alu::Rra(r); break;    // RRA

    KESTREL_OP(0x20, JumpRelativeConditional)  // JR NZ,e
    KESTREL_OP(0x21, LoadPairImmediate)        // LD HL,nn
    case 0x22: {                               // LD (nn),HL
      const uint16_t nn = FetchWord();
      WriteMemory(nn, r.L());
      WriteMemory(uint16_t(nn + 1), r.H());
      break;
    }
    KESTREL_OP(0x23, IncPair)                  // INC HL
    KESTREL_OP(0x24, IncDecRegister)           // INC H
    KESTREL_OP(0x25, IncDecRegister)           // DEC H
    KESTREL_OP(0x26, LoadImmediate)            // LD H,n
    case 0x27: alu::Daa(r); break;             // DAA
    KESTREL_OP(0x28, JumpRelativeConditional)  // JR Z,e
    KESTREL_OP(0x29, AddHLPair)                // ADD HL,HL
    case 0x2A: {                               // LD HL,(nn)
      const uint16_t nn = FetchWord();
      const uint8_t lo = ReadMemory(nn);
      r.HL = uint16_t(lo | (ReadMemory(uint16_t(nn + 1)) << 8));
      break;
    }
    KESTREL_OP(0x2B, DecPair)         // DEC HL
    KESTREL_OP(0x2C, IncDecRegister)  // INC L
    KESTREL_OP(0x2D, IncDecRegister)  // DEC L
    KESTREL_OP(0x2E, LoadImmediate)   // LD L,n
    case 0x2F: alu::Cpl(r); break;    // CPL

    KESTREL_OP(0x30, JumpRelativeConditional)     // JR NC,e
    KESTREL_OP(0x31, LoadPairImmediate)           // LD SP,nn
    case 0x32: WriteMemory(FetchWord(), r.A()); break;  // LD (nn),A
    KESTREL_OP(0x33, IncPair)                     // INC SP
    KESTREL_OP(0x34, IncDecRegister)              // INC (HL)
    KESTREL_OP(0x35, IncDecRegister)              // DEC (HL)
    KESTREL_OP(0x36, LoadImmediate)               // LD (HL),n
    case 0x37: alu::Scf(r); break;                // SCF
    KESTREL_OP(0x38, JumpRelativeConditional)     // JR C,e
    KESTREL_OP(0x39, AddHLPair)                   // ADD HL,SP
    case 0x3A: r.SetA(ReadMemory(FetchWord())); break;  // LD A,(nn)
    KESTREL_OP(0x3B, DecPair)                     // DEC SP
    KESTREL_OP(0x3C, IncDecRegister)              // INC A
    KESTREL_OP(0x3D, IncDecRegister)              // DEC A
    KESTREL_OP(0x3E, LoadImmediate)               // LD A,n
    case 0x3F: alu::Ccf(r); break;                // CCF

    // --- 40-7F: LD r,r' by the y (destination) and z (source) fields -----------------
    KESTREL_OPS16(0x40, LoadRegister)
    KESTREL_OPS16(0x50, LoadRegister)
    KESTREL_OPS16(0x60, LoadRegister)
    KESTREL_OP(0x70, LoadRegister)
    KESTREL_OP(0x71, LoadRegister)
    KESTREL_OP(0x72, LoadRegister)
    KESTREL_OP(0x73, LoadRegister)
    KESTREL_OP(0x74, LoadRegister)
    KESTREL_OP(0x75, LoadRegister)
    case 0x76:  // HALT: the halt state begins at the end of this step
      HaltPending = true;
      StepHorizon = 0;
      if (StopOnHalt) RequestStop();
      break;
    KESTREL_OP(0x77, LoadRegister)
    KESTREL_OPS8(0x78, LoadRegister)

    // --- 80-BF: ALU A,r by the y (operation) and z (source) fields -------------------
    KESTREL_OPS16(0x80, AluRegister)
    KESTREL_OPS16(0x90, AluRegister)
    KESTREL_OPS16(0xA0, AluRegister)
    KESTREL_OPS16(0xB0, AluRegister)

    // --- C0-FF -----------------------------------------------------------------------
    KESTREL_OP(0xC0, ReturnConditional)  // RET NZ
    KESTREL_OP(0xC1, Pop)                // POP BC
    KESTREL_OP(0xC2, JumpConditional)    // JP NZ,nn
    case 0xC3: r.PC = FetchWord(); break;  // JP nn
    KESTREL_OP(0xC4, CallConditional)    // CALL NZ,nn
    KESTREL_OP(0xC5, Push)               // PUSH BC
    KESTREL_OP(0xC6, AluImmediate)       // ADD A,n
    KESTREL_OP(0xC7, Restart)            // RST 00
    KESTREL_OP(0xC8, ReturnConditional)  // RET Z
    case 0xC9: r.PC = PopWord(); break;  // RET
    KESTREL_OP(0xCA, JumpConditional)    // JP Z,nn
    case 0xCB: ExecuteCbInstruction(); break;  // CB prefix
    KESTREL_OP(0xCC, CallConditional)    // CALL Z,nn
    case 0xCD: {                         // CALL nn
      const uint16_t nn = FetchWord();
      PushWord(r.PC);
      r.PC = nn;
      break;
    }
    KESTREL_OP(0xCE, AluImmediate)       // ADC A,n
    KESTREL_OP(0xCF, Restart)            // RST 08

    KESTREL_OP(0xD0, ReturnConditional)  // RET NC
    KESTREL_OP(0xD1, Pop)                // POP DE
    KESTREL_OP(0xD2, JumpConditional)    // JP NC,nn
    case 0xD3: {                         // OUT (n),A: A drives the port's high byte
      const uint8_t n = FetchByte();
      WriteIo(r.A(), n, r.A());
      break;
    }
    KESTREL_OP(0xD4, CallConditional)    // CALL NC,nn
    KESTREL_OP(0xD5, Push)               // PUSH DE
    KESTREL_OP(0xD6, AluImmediate)       // SUB n
    KESTREL_OP(0xD7, Restart)            // RST 10
    KESTREL_OP(0xD8, ReturnConditional)  // RET C
    case 0xD9:                           // EXX
      std::swap(r.BC, r.BC_);
      std::swap(r.DE, r.DE_);
      std::swap(r.HL, r.HL_);
      break;
    KESTREL_OP(0xDA, JumpConditional)    // JP C,nn
    case 0xDB: {                         // IN A,(n): A drives the port's high byte
      const uint8_t n = FetchByte();
      r.SetA(ReadIo(r.A(), n));
      break;
    }
    KESTREL_OP(0xDC, CallConditional)    // CALL C,nn
    case 0xDD: ExecuteIndexInstruction(r.IX); break;  // DD prefix
    KESTREL_OP(0xDE, AluImmediate)       // SBC A,n
    KESTREL_OP(0xDF, Restart)            // RST 18

    KESTREL_OP(0xE0, ReturnConditional)  // RET PO
    KESTREL_OP(0xE1, Pop)                // POP HL
    KESTREL_OP(0xE2, JumpConditional)    // JP PO,nn
    case 0xE3: {                         // EX (SP),HL
      const uint16_t sp1 = uint16_t(r.SP + 1);
      const uint8_t lo = ReadMemory(r.SP);
      const uint8_t hi = ReadMemory(sp1);
      WriteMemory(sp1, r.H());
      WriteMemory(r.SP, r.L());
      r.HL = uint16_t(lo | (hi << 8));
      break;
    }
    KESTREL_OP(0xE4, CallConditional)    // CALL PO,nn
    KESTREL_OP(0xE5, Push)               // PUSH HL
    KESTREL_OP(0xE6, AluImmediate)       // AND n
    KESTREL_OP(0xE7, Restart)            // RST 20
    KESTREL_OP(0xE8, ReturnConditional)  // RET PE
    case 0xE9: r.PC = r.HL; break;       // JP (HL)
    KESTREL_OP(0xEA, JumpConditional)    // JP PE,nn
    case 0xEB: std::swap(r.DE, r.HL); break;  // EX DE,HL
    KESTREL_OP(0xEC, CallConditional)    // CALL PE,nn
    case 0xED: ExecuteEdInstruction(); break;  // ED prefix
    KESTREL_OP(0xEE, AluImmediate)       // XOR n
    KESTREL_OP(0xEF, Restart)            // RST 28

    KESTREL_OP(0xF0, ReturnConditional)  // RET P
    KESTREL_OP(0xF1, Pop)                // POP AF
    KESTREL_OP(0xF2, JumpConditional)    // JP P,nn
    case 0xF3: IFF1 = IFF2 = false; break;  // DI
    KESTREL_OP(0xF4, CallConditional)    // CALL P,nn
    KESTREL_OP(0xF5, Push)               // PUSH AF
    KESTREL_OP(0xF6, AluImmediate)       // OR n
    KESTREL_OP(0xF7, Restart)            // RST 30
    KESTREL_OP(0xF8, ReturnConditional)  // RET M
    case 0xF9: r.SP = r.HL; break;       // LD SP,HL
    KESTREL_OP(0xFA, JumpConditional)    // JP M,nn
    case 0xFB: IFF1 = IFF2 = true; StepHorizon = 0; break;  // EI: effective at once, no one-instruction delay
    KESTREL_OP(0xFC, CallConditional)    // CALL M,nn
    case 0xFD: ExecuteIndexInstruction(r.IY); break;  // FD prefix
    KESTREL_OP(0xFE, AluImmediate)       // CP n
    KESTREL_OP(0xFF, Restart)            // RST 38
  }
  // clang-format on
}

// The entry for callers outside Step, which may have changed the memory
// since the last step.
void TZ180Cpu::ExecuteInstruction() {
  SyncMemoryLayout();
  ExecuteInstructionInline();
}

// Step lives beside the unprefixed executor so the dispatch is compiled into
// the step loop itself: no call, no prologue, per instruction.
//
// Most steps are plain: an instruction runs, its clocks join the peripherals'
// arrears, and nothing else of the step can happen (no DMA, no halt, no
// interrupt to accept). Those run in the inner loop, which does nothing else;
// any step that may need more (StepHorizon reached) finishes the full way, and
// steps that begin in a special state (halted, DMA, an acceptable interrupt)
// run the full step from the start.
[[gnu::flatten]] void TZ180Cpu::Step(uint32_t count) {
  SyncMemoryLayout();
  StopRequested = false;
  // The peripherals and the state may have been changed from outside since
  // the last call.
  UpdateHorizon();
  while (count != 0) {
    if (StepHorizon == 0 && NeedsFullStep()) {
      if (FullStep()) break;
      --count;
      continue;
    }
    uint32_t left = count;
    bool stop = false;
    do {
      WaitCycles = 0;
      ExecuteInstructionInline();
      const uint32_t clocks = ClockCycles + WaitCycles;
      if (PendingClocks + clocks >= StepHorizon) [[unlikely]] {
        ClockCycles = clocks;
        --left;
        stop = FinishStep();
        break;
      }
      PendingClocks += clocks;
    } while (--left != 0);
    InstructionCount += count - left;
    count = stop ? 0 : left;
  }
  ClockCycles = 0;
  PayPendingClocks();  // between calls the peripherals are always up to date
}

// One whole step, whatever the state: an instruction, or one idle clock while
// halted or while a channel-0 burst holds the bus. True when Step must end.
bool TZ180Cpu::FullStep() {
  if (Halted || (Dma0Burst && Dma0BurstActive())) {
    MachineCycles = 1;
    ClockCycles = 1;
  } else {
    WaitCycles = 0;
    ExecuteInstructionInline();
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
  // 4. At most one on-chip interrupt.
  if (IFF1 && InterruptRequests) AcceptInterrupt();
  // 5. HALT and SLEEP take effect at the end of their step.
  Halted = HaltPending;
  Sleeping = SleepPending;
  StepHorizon = NeedsFullStep() ? 0 : RequestHorizon;
  return stop;
}
