// The DD (IX) and FD (IY) pages and their bit pages DD CB d op / FD CB d op.
// One executor serves both prefixes: `index` is Regs.IX or Regs.IY.
//
// Only the documented Z180 index instructions exist. The Z80's extra forms
// (IXH/IXL/IYH/IYL, a prefix in front of an instruction without HL, the bit
// page's register-copy forms, the rotate field 6) are undefined and TRAP.
//
// Operand notation below: X = the index register, d = signed displacement
// byte, (X+d) = the byte at (X + d) mod 65536, n = immediate byte, nn = word.

#include <array>
#include <cstdint>

#include "cpu/alu.h"
#include "cpu/cycle_tables.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace cycles::index;

// A defined instruction has both counts; an undefined one neither.
constexpr bool TablesAgree(const std::array<uint8_t, 256>& machine, const std::array<uint8_t, 256>& clocks) {
  for (unsigned i = 0; i < 256; ++i)
    if ((machine[i] == 0) != (clocks[i] == 0)) return false;
  return true;
}
static_assert(TablesAgree(kIndexMachineCycles, kIndexClockCycles));
static_assert(TablesAgree(kIndexBitMachineCycles, kIndexBitClockCycles));

// (X + d) on the 16-bit logical address: d is signed and the sum wraps.
inline uint16_t Displaced(uint16_t index, uint8_t d) { return uint16_t(index + int8_t(d)); }

}  // namespace

void TZ180Cpu::ExecuteIndexInstruction(uint16_t& index) {
  const uint8_t op = FetchOpcode();
  MachineCycles = kIndexMachineCycles[op];
  ClockCycles = kIndexClockCycles[op];

  switch (op) {
    case 0x09: alu::Add16(Regs, index, Regs.BC); break;  // ADD X,BC
    case 0x19: alu::Add16(Regs, index, Regs.DE); break;  // ADD X,DE
    case 0x29: alu::Add16(Regs, index, index); break;    // ADD X,X
    case 0x39: alu::Add16(Regs, index, Regs.SP); break;  // ADD X,SP

    case 0x21: index = FetchWord(); break;  // LD X,nn
    case 0x22: {                            // LD (nn),X
      const uint16_t nn = FetchWord();
      WriteMemory(nn, uint8_t(index));
      WriteMemory(uint16_t(nn + 1), uint8_t(index >> 8));
      break;
    }
    case 0x2A: {  // LD X,(nn)
      const uint16_t nn = FetchWord();
      const uint8_t lo = ReadMemory(nn);
      const uint8_t hi = ReadMemory(uint16_t(nn + 1));
      index = uint16_t(lo | (hi << 8));
      break;
    }
    case 0x23: index = uint16_t(index + 1); break;  // INC X
    case 0x2B: index = uint16_t(index - 1); break;  // DEC X

    case 0x34:    // INC (X+d)
    case 0x35: {  // DEC (X+d)
      const uint16_t address = Displaced(index, FetchByte());
      uint8_t v = ReadMemory(address);
      if (op == 0x34)
        alu::Inc8(Regs, v);
      else
        alu::Dec8(Regs, v);
      WriteMemory(address, v);
      break;
    }
    case 0x36: {  // LD (X+d),n: d comes before n
      const uint16_t address = Displaced(index, FetchByte());
      WriteMemory(address, FetchByte());
      break;
    }

    // LD r,(X+d): r is a plain register; H and L are the real H and L.
    case 0x46:
    case 0x4E:
    case 0x56:
    case 0x5E:
    case 0x66:
    case 0x6E:
    case 0x7E: Regs.Set8((op >> 3) & 7, ReadMemory(Displaced(index, FetchByte()))); break;

    // LD (X+d),r
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x77: WriteMemory(Displaced(index, FetchByte()), Regs.Get8(op & 7)); break;

    // ADD ADC SUB SBC AND XOR OR CP A,(X+d)
    case 0x86:
    case 0x8E:
    case 0x96:
    case 0x9E:
    case 0xA6:
    case 0xAE:
    case 0xB6:
    case 0xBE: alu::Alu8(Regs, (op >> 3) & 7, ReadMemory(Displaced(index, FetchByte()))); break;

    case 0xCB: ExecuteIndexBitInstruction(index); break;

    case 0xE1: index = PopWord(); break;  // POP X
    case 0xE3: {                          // EX (SP),X
      const uint16_t high = uint16_t(Regs.SP + 1);
      const uint8_t lo = ReadMemory(Regs.SP);
      const uint8_t hi = ReadMemory(high);
      WriteMemory(Regs.SP, uint8_t(index));
      WriteMemory(high, uint8_t(index >> 8));
      index = uint16_t(lo | (hi << 8));
      break;
    }
    case 0xE5: PushWord(index); break;  // PUSH X
    case 0xE9: Regs.PC = index; break;  // JP (X)
    case 0xF9: Regs.SP = index; break;  // LD SP,X

    default: Trap(false); break;  // PC stays after the undefined byte
  }
}

void TZ180Cpu::ExecuteIndexBitInstruction(uint16_t& index) {
  // d is an operand byte (R does not count it); op is an opcode fetch.
  const uint16_t address = Displaced(index, FetchByte());
  const uint8_t op = FetchOpcode();
  if ((op & 7) != 6 || op == 0x36) {
    Trap(true);  // PC stays after the operation byte
    return;
  }
  MachineCycles = kIndexBitMachineCycles[op];
  ClockCycles = kIndexBitClockCycles[op];

  const unsigned field = (op >> 3) & 7;
  uint8_t v = ReadMemory(address);
  switch (op >> 6) {
    case 0: alu::Shift8(Regs, field, v); break;    // RLC RRC RL RR SLA SRA - SRL (X+d)
    case 1: alu::TestBit(Regs, field, v); return;  // BIT b,(X+d): read only
    case 2: alu::ResetBit(Regs, field, v); break;  // RES b,(X+d)
    default: alu::SetBit(Regs, field, v); break;   // SET b,(X+d)
  }
  WriteMemory(address, v);
}
