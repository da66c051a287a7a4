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

#include <array>

#include "cpu/alu.h"
#include "cpu/cycle_tables.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace cycles::ed;

// The rr field (bits 5-4): BC, DE, HL, SP.
uint16_t& Pair(TZ180Registers& r, uint8_t op) {
  switch ((op >> 4) & 3) {
    case 0: return r.BC;
    case 1: return r.DE;
    case 2: return r.HL;
    default: return r.SP;
  }
}

// Bit 3 of a block instruction's second byte picks the direction: the I forms
// step +1, the D forms -1 (as a 16-bit addend, so the registers wrap).
uint16_t Direction(uint8_t op) { return (op & 0x08) ? 0xFFFF : 0x0001; }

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

void TZ180Cpu::ExecuteEdInstruction() {
  const uint8_t op = FetchOpcode();
  MachineCycles = kMachineCycles[op];
  ClockCycles = kClockCycles[op];
  const unsigned y = (op >> 3) & 7;

  // Another round of a block instruction: back to the ED byte.
  const auto repeat = [this, op] {
    Regs.PC = uint16_t(Regs.PC - 2);
    MachineCycles = kRepeatMachineCycles[op];
    ClockCycles = kRepeatClockCycles[op];
  };

  // One case line per row of the instruction table, so the defined second
  // bytes can be read off directly.
  // clang-format off
  switch (op) {
    case 0x00: case 0x08: case 0x10: case 0x18: case 0x20: case 0x28: case 0x38: {  // IN0 r,(n)
      const uint8_t port = FetchByte();
      Regs.Set8(y, InWithFlags(*this, 0x00, port));
      break;
    }
    case 0x01: case 0x09: case 0x11: case 0x19: case 0x21: case 0x29: case 0x39: {  // OUT0 (n),r
      const uint8_t port = FetchByte();
      WriteIo(0x00, port, Regs.Get8(y));
      break;
    }
    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C:  // TST r
      alu::Tst8(Regs, Regs.Get8(y));
      break;
    case 0x34:  // TST (HL)
      alu::Tst8(Regs, ReadMemory(Regs.HL));
      break;
    case 0x64:  // TST n
      alu::Tst8(Regs, FetchByte());
      break;
    case 0x74: {  // TSTIO n: port 0:C AND n, flags only
      const uint8_t mask = FetchByte();
      const uint8_t value = ReadIo(0x00, Regs.C());
      alu::PutFlags(Regs, alu::kAllFlags, uint8_t(alu::SZP(value & mask) | FlagH));
      break;
    }

    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x78:  // IN r,(C)
      Regs.Set8(y, InWithFlags(*this, Regs.B(), Regs.C()));
      break;
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x79:  // OUT (C),r
      WriteIo(Regs.B(), Regs.C(), Regs.Get8(y));
      break;

    case 0x42: case 0x52: case 0x62: case 0x72:  // SBC HL,rr
      alu::SbcHL(Regs, Pair(Regs, op));
      break;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A:  // ADC HL,rr
      alu::AdcHL(Regs, Pair(Regs, op));
      break;
    case 0x43: case 0x53: case 0x63: case 0x73: {  // LD (nn),rr
      const uint16_t address = FetchWord();
      const uint16_t value = Pair(Regs, op);
      WriteMemory(address, uint8_t(value));
      WriteMemory(uint16_t(address + 1), uint8_t(value >> 8));
      break;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {  // LD rr,(nn)
      const uint16_t address = FetchWord();
      const uint8_t lo = ReadMemory(address);
      const uint8_t hi = ReadMemory(uint16_t(address + 1));
      Pair(Regs, op) = uint16_t(lo | (hi << 8));
      break;
    }
    case 0x4C: case 0x5C: case 0x6C: case 0x7C: {  // MLT rr
      uint16_t& rr = Pair(Regs, op);
      rr = uint16_t((rr >> 8) * (rr & 0xFF));
      break;
    }

    case 0x44:  // NEG
      alu::Neg(Regs);
      break;
    case 0x45:  // RETN
      Regs.PC = PopWord();
      IFF1 = IFF2;
      StepHorizon = 0;  // a request waiting for IFF1 is taken at the end of this step
      break;
    case 0x4D:  // RETI: no acknowledge cycle reaches any device
      Regs.PC = PopWord();
      break;
    case 0x46: InterruptMode = 0x00; break;  // IM 0
    case 0x56: InterruptMode = 0x10; break;  // IM 1
    case 0x5E: InterruptMode = 0x20; break;  // IM 2
    case 0x47:  // LD I,A
      Regs.I = Regs.A();
      break;
    case 0x4F:  // LD R,A: all eight bits, bit 7 then stays until the next LD R,A
      Regs.R = Regs.A();
      break;
    case 0x57:    // LD A,I
    case 0x5F: {  // LD A,R (R already counted both fetches of this instruction)
      const uint8_t value = op == 0x57 ? Regs.I : Regs.R;
      Regs.SetA(value);
      alu::PutFlags(Regs, FlagS | FlagZ | FlagH | FlagPV | FlagN,
                    uint8_t(alu::SZ(value) | (IFF2 ? FlagPV : 0)));
      break;
    }
    case 0x67: {  // RRD
      const uint8_t m = ReadMemory(Regs.HL);
      const uint8_t a = Regs.A();
      WriteMemory(Regs.HL, uint8_t((m >> 4) | (a << 4)));
      Regs.SetA(uint8_t((a & 0xF0) | (m & 0x0F)));
      alu::InFlags(Regs, Regs.A());
      break;
    }
    case 0x6F: {  // RLD
      const uint8_t m = ReadMemory(Regs.HL);
      const uint8_t a = Regs.A();
      WriteMemory(Regs.HL, uint8_t((m << 4) | (a & 0x0F)));
      Regs.SetA(uint8_t((a & 0xF0) | (m >> 4)));
      alu::InFlags(Regs, Regs.A());
      break;
    }
    case 0x76:  // SLP
      SleepPending = true;
      StepHorizon = 0;
      break;

    case 0x83: case 0x8B:  // OTIM, OTDM
      OutputMemoryElement(*this, Direction(op));
      break;
    case 0x93: case 0x9B:  // OTIMR, OTDMR
      OutputMemoryElement(*this, Direction(op));
      if (!Regs.Flag(FlagZ)) repeat();
      break;

    case 0xA0: case 0xA8:  // LDI, LDD
      alu::PutFlags(Regs, FlagH | FlagPV | FlagN, LoadElement(*this, Direction(op)) ? FlagPV : 0);
      break;
    case 0xB0: case 0xB8:  // LDIR, LDDR
      alu::PutFlags(Regs, FlagH | FlagPV | FlagN, 0);
      if (LoadElement(*this, Direction(op))) repeat();
      break;
    case 0xA1: case 0xA9:  // CPI, CPD
      CompareElement(*this, Direction(op));
      break;
    case 0xB1: case 0xB9:  // CPIR, CPDR: until BC runs out or a match
      CompareElement(*this, Direction(op));
      if (Regs.BC != 0 && !Regs.Flag(FlagZ)) repeat();
      break;
    case 0xA2: case 0xAA:  // INI, IND
      InputElement(*this, Direction(op));
      BlockIoFlags(Regs, false);
      break;
    case 0xB2: case 0xBA:  // INIR, INDR
      InputElement(*this, Direction(op));
      BlockIoFlags(Regs, true);
      if (Regs.B() != 0) repeat();
      break;
    case 0xA3: case 0xAB:  // OUTI, OUTD
      OutputElement(*this, Direction(op));
      BlockIoFlags(Regs, false);
      break;
    case 0xB3: case 0xBB:  // OTIR, OTDR
      OutputElement(*this, Direction(op));
      BlockIoFlags(Regs, true);
      if (Regs.B() != 0) repeat();
      break;

    default:  // every other second byte, 0xBC-0xFF included
      Trap(false);
      break;
  }
  // clang-format on
}
