// The ED page: 16-bit arithmetic and loads of the extended set, interrupt
// control, register and port I/O, the block instructions and the Z180's own
// additions (IN0, OUT0, TST, TSTIO, MLT, SLP, OTIM and its relatives).
//
// Operand notation in the comments below:
//   r   B C D E H L - A, bits 5-3 of the second byte (6 has no register form)
//   rr  BC DE HL SP, bits 5-4 of the second byte
//   n   an immediate operand byte, nn an address word (low byte first)
//   port addresses are written high:low
//
// Repeating block instructions run one element per call: while they repeat,
// PC goes back to the ED byte, so each repetition is a step of its own and an
// interrupt taken in between returns to the instruction.

#include <algorithm>
#include <array>
#include <utility>

#include "cpu/alu.h"
#include "cpu/cycle_tables.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace cycles::ed;

// The rr field (bits 5-4): BC, DE, HL, SP.
constexpr uint16_t& Pair(TZ180Registers& r, uint8_t op) {
  switch ((op >> 4) & 3) {
    case 0: return r.BC;
    case 1: return r.DE;
    case 2: return r.HL;
    default: return r.SP;
  }
}

// Bit 3 of a block instruction's second byte picks the direction: the I forms
// step +1, the D forms -1 (as a 16-bit addend, so the registers wrap).
constexpr uint16_t Direction(uint8_t op) { return (op & 0x08) ? 0xFFFF : 0x0001; }

// IN r,(C) and IN0: S, Z, P/V from the byte read, H = N = 0, C kept.
uint8_t InWithFlags(TZ180Cpu& cpu, uint8_t high, uint8_t low) {
  const uint8_t value = cpu.ReadIo(high, low);
  alu::InFlags(cpu.Regs, value);
  return value;
}

// LDI/LDD: one byte from (HL) to (DE). Returns true while BC is not 0.
bool LoadElement(TZ180Cpu& cpu, uint16_t step) {
  TZ180Registers& r = cpu.Regs;
  cpu.WriteMemory(r.DE, cpu.ReadMemory(r.HL));
  r.DE = uint16_t(r.DE + step);
  r.HL = uint16_t(r.HL + step);
  r.BC = uint16_t(r.BC - 1);
  return r.BC != 0;
}

// CPI/CPD: A compared with (HL); S, Z, H, N from the compare, P/V = BC not 0.
void CompareElement(TZ180Cpu& cpu, uint16_t step) {
  TZ180Registers& r = cpu.Regs;
  const uint8_t value = cpu.ReadMemory(r.HL);
  const uint8_t a = r.A();
  r.HL = uint16_t(r.HL + step);
  r.BC = uint16_t(r.BC - 1);
  uint8_t f = uint8_t(alu::SZ(uint8_t(a - value)) | FlagN);
  if ((a & 0x0F) < (value & 0x0F)) f |= FlagH;
  if (r.BC != 0) f |= FlagPV;
  alu::PutFlags(r, FlagS | FlagZ | FlagH | FlagPV | FlagN, f);
}

// INI/IND: the port sees B before it counts down.
void InputElement(TZ180Cpu& cpu, uint16_t step) {
  TZ180Registers& r = cpu.Regs;
  const uint8_t value = cpu.ReadIo(r.B(), r.C());
  cpu.WriteMemory(r.HL, value);
  r.HL = uint16_t(r.HL + step);
  r.SetB(uint8_t(r.B() - 1));
}

// OUTI/OUTD: B counts down first, so the port sees the new B.
void OutputElement(TZ180Cpu& cpu, uint16_t step) {
  TZ180Registers& r = cpu.Regs;
  r.SetB(uint8_t(r.B() - 1));
  const uint8_t value = cpu.ReadMemory(r.HL);
  cpu.WriteIo(r.B(), r.C(), value);
  r.HL = uint16_t(r.HL + step);
}

// INI ... OTDR: Z tells whether B reached 0, N is set. The repeating forms
// leave Z set on every repetition.
void BlockIoFlags(TZ180Registers& r, bool repeating) {
  alu::PutFlags(r, FlagZ | FlagN, uint8_t(FlagN | ((repeating || r.B() == 0) ? FlagZ : 0)));
}

// OTIM/OTDM: (HL) to port 0:C, C follows HL, B counts down. All six flags
// come from the new B, except N, which is bit 7 of the byte sent.
void OutputMemoryElement(TZ180Cpu& cpu, uint16_t step) {
  TZ180Registers& r = cpu.Regs;
  const uint8_t value = cpu.ReadMemory(r.HL);
  cpu.WriteIo(0x00, r.C(), value);
  r.HL = uint16_t(r.HL + step);
  r.SetC(uint8_t(r.C() + step));
  const uint8_t b = uint8_t(r.B() - 1);
  r.SetB(b);
  uint8_t f = alu::SZP(b);
  if ((b & 0x0F) == 0x0F) f |= FlagH;
  if (value & 0x80) f |= FlagN;
  if (b == 0xFF) f |= FlagC;
  alu::PutFlags(r, alu::kAllFlags, f);
}

}  // namespace

// One handler per second byte, its fields and cycle counts constants: the
// page is reached through a table of handlers, one indirect call, instead of
// a range-checked switch on the byte with the counts looked up at run time.
template <uint8_t Op>
void TZ180Cpu::EdOperation(TZ180Cpu& cpu) {
  constexpr unsigned y = (Op >> 3) & 7;
  constexpr unsigned z = Op & 7;
  TZ180Registers& r = cpu.Regs;
  cpu.MachineCycles = kMachineCycles[Op];
  cpu.ClockCycles = kClockCycles[Op];

  // Another round of a block instruction: back to the ED byte.
  const auto repeat = [&cpu, &r] {
    r.PC = uint16_t(r.PC - 2);
    cpu.MachineCycles = kRepeatMachineCycles[Op];
    cpu.ClockCycles = kRepeatClockCycles[Op];
  };
  constexpr uint16_t step = Direction(Op);

  if constexpr (Op < 0x40 && z == 0 && y != 6) {  // IN0 r,(n)
    const uint8_t port = cpu.FetchByte();
    r.Set8(y, InWithFlags(cpu, 0x00, port));
  } else if constexpr (Op < 0x40 && z == 1 && y != 6) {  // OUT0 (n),r
    const uint8_t port = cpu.FetchByte();
    cpu.WriteIo(0x00, port, r.Get8(y));
  } else if constexpr (Op < 0x40 && z == 4) {  // TST r / TST (HL)
    alu::Tst8(r, y == 6 ? cpu.ReadMemory(r.HL) : r.Get8(y));
  } else if constexpr (Op == 0x64) {  // TST n
    alu::Tst8(r, cpu.FetchByte());
  } else if constexpr (Op == 0x74) {  // TSTIO n: port 0:C AND n, flags only
    const uint8_t mask = cpu.FetchByte();
    const uint8_t value = cpu.ReadIo(0x00, r.C());
    alu::PutFlags(r, alu::kAllFlags, uint8_t(alu::SZP(value & mask) | FlagH));
  } else if constexpr ((Op & 0xC7) == 0x40 && y != 6) {  // IN r,(C)
    r.Set8(y, InWithFlags(cpu, r.B(), r.C()));
  } else if constexpr ((Op & 0xC7) == 0x41 && y != 6) {  // OUT (C),r
    cpu.WriteIo(r.B(), r.C(), r.Get8(y));
  } else if constexpr ((Op & 0xCF) == 0x42) {  // SBC HL,rr
    alu::SbcHL(r, Pair(r, Op));
  } else if constexpr ((Op & 0xCF) == 0x4A) {  // ADC HL,rr
    alu::AdcHL(r, Pair(r, Op));
  } else if constexpr ((Op & 0xCF) == 0x43) {  // LD (nn),rr
    const uint16_t address = cpu.FetchWord();
    const uint16_t value = Pair(r, Op);
    cpu.WriteMemory(address, uint8_t(value));
    cpu.WriteMemory(uint16_t(address + 1), uint8_t(value >> 8));
  } else if constexpr ((Op & 0xCF) == 0x4B) {  // LD rr,(nn)
    const uint16_t address = cpu.FetchWord();
    const uint8_t lo = cpu.ReadMemory(address);
    const uint8_t hi = cpu.ReadMemory(uint16_t(address + 1));
    Pair(r, Op) = uint16_t(lo | (hi << 8));
  } else if constexpr ((Op & 0xCF) == 0x4C) {  // MLT rr
    uint16_t& rr = Pair(r, Op);
    rr = uint16_t((rr >> 8) * (rr & 0xFF));
  } else if constexpr (Op == 0x44) {  // NEG
    alu::Neg(r);
  } else if constexpr (Op == 0x45) {  // RETN
    r.PC = cpu.PopWord();
    cpu.IFF1 = cpu.IFF2;
    // The peripherals catch up (requests were not watched while IFF1 was
    // clear), and one that is waiting is taken at the end of this step.
    cpu.RequestHorizon = cpu.StepHorizon = 0;
  } else if constexpr (Op == 0x4D) {  // RETI: no acknowledge cycle reaches any device
    r.PC = cpu.PopWord();
  } else if constexpr (Op == 0x46 || Op == 0x56 || Op == 0x5E) {  // IM 0, IM 1, IM 2
    cpu.InterruptMode = Op == 0x46 ? 0x00 : Op == 0x56 ? 0x10 : 0x20;
  } else if constexpr (Op == 0x47) {  // LD I,A
    r.I = r.A();
  } else if constexpr (Op == 0x4F) {  // LD R,A: all eight bits, bit 7 then stays until the next LD R,A
    r.R = r.A();
    cpu.RFetches = 0;
  } else if constexpr (Op == 0x57 || Op == 0x5F) {  // LD A,I / LD A,R (R already counted both fetches)
    const uint8_t value = Op == 0x57 ? r.I : cpu.RNow();
    r.SetA(value);
    alu::PutFlags(r, FlagS | FlagZ | FlagH | FlagPV | FlagN,
                  uint8_t(alu::SZ(value) | (cpu.IFF2 ? FlagPV : 0)));
  } else if constexpr (Op == 0x67) {  // RRD
    const uint8_t m = cpu.ReadMemory(r.HL);
    const uint8_t a = r.A();
    cpu.WriteMemory(r.HL, uint8_t((m >> 4) | (a << 4)));
    r.SetA(uint8_t((a & 0xF0) | (m & 0x0F)));
    alu::InFlags(r, r.A());
  } else if constexpr (Op == 0x6F) {  // RLD
    const uint8_t m = cpu.ReadMemory(r.HL);
    const uint8_t a = r.A();
    cpu.WriteMemory(r.HL, uint8_t((m << 4) | (a & 0x0F)));
    r.SetA(uint8_t((a & 0xF0) | (m >> 4)));
    alu::InFlags(r, r.A());
  } else if constexpr (Op == 0x76) {  // SLP
    cpu.SleepPending = true;
    cpu.StepHorizon = 0;
  } else if constexpr (Op == 0x83 || Op == 0x8B) {  // OTIM, OTDM
    OutputMemoryElement(cpu, step);
  } else if constexpr (Op == 0x93 || Op == 0x9B) {  // OTIMR, OTDMR
    OutputMemoryElement(cpu, step);
    if (!r.Flag(FlagZ)) repeat();
  } else if constexpr (Op == 0xA0 || Op == 0xA8) {  // LDI, LDD
    alu::PutFlags(r, FlagH | FlagPV | FlagN, LoadElement(cpu, step) ? FlagPV : 0);
  } else if constexpr (Op == 0xB0 || Op == 0xB8) {  // LDIR, LDDR
    alu::PutFlags(r, FlagH | FlagPV | FlagN, 0);
    if (LoadElement(cpu, step)) repeat();
  } else if constexpr (Op == 0xA1 || Op == 0xA9) {  // CPI, CPD
    CompareElement(cpu, step);
  } else if constexpr (Op == 0xB1 || Op == 0xB9) {  // CPIR, CPDR: until BC runs out or a match
    CompareElement(cpu, step);
    if (r.BC != 0 && !r.Flag(FlagZ)) repeat();
  } else if constexpr (Op == 0xA2 || Op == 0xAA) {  // INI, IND
    InputElement(cpu, step);
    BlockIoFlags(r, false);
  } else if constexpr (Op == 0xB2 || Op == 0xBA) {  // INIR, INDR
    InputElement(cpu, step);
    BlockIoFlags(r, true);
    if (r.B() != 0) repeat();
  } else if constexpr (Op == 0xA3 || Op == 0xAB) {  // OUTI, OUTD
    OutputElement(cpu, step);
    BlockIoFlags(r, false);
  } else if constexpr (Op == 0xB3 || Op == 0xBB) {  // OTIR, OTDR
    OutputElement(cpu, step);
    BlockIoFlags(r, true);
    if (r.B() != 0) repeat();
  } else {  // every other second byte, 0xBC-0xFF included
    static_assert(kMachineCycles[Op] == 0, "a defined second byte has no handler");
    cpu.Trap(false);
  }
}

constinit const std::array<void (*)(TZ180Cpu&), 256> TZ180Cpu::kEdPage =
    []<size_t... Op>(std::index_sequence<Op...>) {
  return std::array<void (*)(TZ180Cpu&), 256>{&EdOperation<uint8_t(Op)>...};
}
(std::make_index_sequence<256>{});

void TZ180Cpu::ExecuteEdInstruction() { kEdPage[FetchOpcode()](*this); }

// LDIR, LDDR, CPIR and CPDR in Step's loop, after a round that repeated. Each further round is still a step
// of its own: its two opcode fetches count for R and the wait states, its clocks join the arrears against the
// step horizon, and `left` counts it. The two bytes at PC are read again before every round, since the block
// may have written over its own instruction; anything else there goes back to the dispatch.
// Rounds that are nothing but their element, done in one go: each repeats
// (BC stays above 0, CPIR/CPDR find no match), reads and writes plain RAM
// in the page where the run began, writes neither byte of its own
// instruction, and neither reaches the step horizon nor takes the call's
// last step. Their flags would be overwritten by the next round, which
// runs the full way after them. Each costs the clocks of the round before
// (`roundClocks`: the same accesses, the same waits). Returns how many ran;
// the caller books their clocks, steps and opcode fetches.
template <uint8_t Op>
uint32_t TZ180Cpu::QuietBlockRounds(uint32_t roundClocks, uint32_t left) {
  constexpr bool load = (Op & 0x01) == 0;  // LDIR, LDDR; else CPIR, CPDR
  constexpr bool up = (Op & 0x08) == 0;
  TZ180Registers& r = Regs;
  if (r.BC == 0) return 0;  // not after a round that repeated
  // Pages of 4 KB: how far an address may move before it leaves its own.
  const auto inPage = [](uint16_t address) {
    return up ? 0x1000u - (address & 0xFFFu) : (address & 0xFFFu) + 1;
  };
  uint32_t n = std::min<uint32_t>(
      {uint32_t(r.BC) - 1, left - 1, inPage(r.HL), (StepHorizon - PendingClocks - 1) / roundClocks});
  const uintptr_t from = ReadBase[r.HL >> 12];
  if (n == 0 || from == 0) return 0;
  if constexpr (load) {
    const uintptr_t to = WriteBase[r.DE >> 12];
    if (to == 0) return 0;
    const uint16_t pc = r.PC;
    // The element of round k goes to DE + k * step; the round that would
    // write the ED byte or the one after it runs the full way instead.
    const auto roundsUntil = [&r](uint16_t target) {
      return uint32_t(uint16_t(up ? target - r.DE : r.DE - target));
    };
    n = std::min<uint32_t>({n, inPage(r.DE), roundsUntil(pc), roundsUntil(uint16_t(pc + 1))});
    const uint8_t* source = reinterpret_cast<const uint8_t*>(from + r.HL);
    uint8_t* target = reinterpret_cast<uint8_t*>(to + r.DE);
    // One byte after the other: overlapping blocks repeat their pattern.
    for (uint32_t k = 0; k < n; ++k) {
      if constexpr (up)
        target[k] = source[k];
      else
        *(target - k) = *(source - k);
    }
    r.DE = uint16_t(up ? r.DE + n : r.DE - n);
  } else {
    const uint8_t* source = reinterpret_cast<const uint8_t*>(from + r.HL);
    const uint8_t a = r.A();
    uint32_t k = 0;
    if constexpr (up)
      while (k < n && source[k] != a) ++k;
    else
      while (k < n && *(source - k) != a) ++k;
    n = k;
  }
  r.HL = uint16_t(up ? r.HL + n : r.HL - n);
  r.BC = uint16_t(r.BC - n);
  return n;
}

template <uint8_t Op>
TZ180Cpu::TRoundsEnd TZ180Cpu::RunBlockRoundsOf(uint32_t& left) {
  const uint16_t pc = Regs.PC;
  for (;;) {
    const uint32_t clocks = ClockCycles + WaitCycles;
    if (PendingClocks + clocks >= StepHorizon) return TRoundsEnd::Finish;
    PendingClocks += clocks;
    if (--left == 0) return TRoundsEnd::Last;
    if (Regs.PC != pc || ReadLogical(pc) != 0xED || ReadLogical(uint16_t(pc + 1)) != Op)
      return TRoundsEnd::Dispatch;
    if (const uint32_t quiet = QuietBlockRounds<Op>(clocks, left)) {
      PendingClocks += quiet * clocks;
      left -= quiet;
      RFetches += 2 * quiet;
    }
    WaitCycles = 2 * MemoryWaits;
    Regs.PC = uint16_t(pc + 2);
    RFetches += 2;
    EdOperation<Op>(*this);
  }
}

TZ180Cpu::TRoundsEnd TZ180Cpu::RunBlockRounds(uint8_t op, uint32_t& left) {
  switch (op) {
    case 0xB0: return RunBlockRoundsOf<0xB0>(left);  // LDIR
    case 0xB1: return RunBlockRoundsOf<0xB1>(left);  // CPIR
    case 0xB8: return RunBlockRoundsOf<0xB8>(left);  // LDDR
    default: return RunBlockRoundsOf<0xB9>(left);    // CPDR
  }
}
