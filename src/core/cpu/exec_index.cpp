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
#include <utility>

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

// One handler per second byte with its cycle counts as constants, reached
// through a table (one indirect call) rather than a switch.
template <uint8_t Op>
void TZ180Cpu::IndexOperation(TZ180Cpu& cpu, uint16_t& index) {
  TZ180Registers& r = cpu.Regs;
  cpu.MachineCycles = kIndexMachineCycles[Op];
  cpu.ClockCycles = kIndexClockCycles[Op];

  if constexpr (Op == 0x09) {  // ADD X,BC
    alu::Add16(r, index, r.BC);
  } else if constexpr (Op == 0x19) {  // ADD X,DE
    alu::Add16(r, index, r.DE);
  } else if constexpr (Op == 0x29) {  // ADD X,X
    alu::Add16(r, index, index);
  } else if constexpr (Op == 0x39) {  // ADD X,SP
    alu::Add16(r, index, r.SP);
  } else if constexpr (Op == 0x21) {  // LD X,nn
    index = cpu.FetchWord();
  } else if constexpr (Op == 0x22) {  // LD (nn),X
    const uint16_t nn = cpu.FetchWord();
    cpu.WriteMemory(nn, uint8_t(index));
    cpu.WriteMemory(uint16_t(nn + 1), uint8_t(index >> 8));
  } else if constexpr (Op == 0x2A) {  // LD X,(nn)
    const uint16_t nn = cpu.FetchWord();
    const uint8_t lo = cpu.ReadMemory(nn);
    const uint8_t hi = cpu.ReadMemory(uint16_t(nn + 1));
    index = uint16_t(lo | (hi << 8));
  } else if constexpr (Op == 0x23) {  // INC X
    index = uint16_t(index + 1);
  } else if constexpr (Op == 0x2B) {  // DEC X
    index = uint16_t(index - 1);
  } else if constexpr (Op == 0x34 || Op == 0x35) {  // INC (X+d), DEC (X+d)
    const uint16_t address = Displaced(index, cpu.FetchByte());
    uint8_t v = cpu.ReadMemory(address);
    if constexpr (Op == 0x34)
      alu::Inc8(r, v);
    else
      alu::Dec8(r, v);
    cpu.WriteMemory(address, v);
  } else if constexpr (Op == 0x36) {  // LD (X+d),n: d comes before n
    const uint16_t address = Displaced(index, cpu.FetchByte());
    cpu.WriteMemory(address, cpu.FetchByte());
  } else if constexpr ((Op & 0xC7) == 0x46 && Op != 0x76) {
    // LD r,(X+d): r is a plain register; H and L are the real H and L.
    r.Set8((Op >> 3) & 7, cpu.ReadMemory(Displaced(index, cpu.FetchByte())));
  } else if constexpr ((Op & 0xF8) == 0x70 && Op != 0x76) {  // LD (X+d),r
    cpu.WriteMemory(Displaced(index, cpu.FetchByte()), r.Get8(Op & 7));
  } else if constexpr ((Op & 0xC7) == 0x86) {  // ADD ADC SUB SBC AND XOR OR CP A,(X+d)
    alu::Alu8(r, (Op >> 3) & 7, cpu.ReadMemory(Displaced(index, cpu.FetchByte())));
  } else if constexpr (Op == 0xCB) {
    cpu.ExecuteIndexBitInstruction(index);
  } else if constexpr (Op == 0xE1) {  // POP X
    index = cpu.PopWord();
  } else if constexpr (Op == 0xE3) {  // EX (SP),X
    const uint16_t high = uint16_t(r.SP + 1);
    const uint8_t lo = cpu.ReadMemory(r.SP);
    const uint8_t hi = cpu.ReadMemory(high);
    cpu.WriteMemory(r.SP, uint8_t(index));
    cpu.WriteMemory(high, uint8_t(index >> 8));
    index = uint16_t(lo | (hi << 8));
  } else if constexpr (Op == 0xE5) {  // PUSH X
    cpu.PushWord(index);
  } else if constexpr (Op == 0xE9) {  // JP (X)
    r.PC = index;
  } else if constexpr (Op == 0xF9) {  // LD SP,X
    r.SP = index;
  } else {
    static_assert(kIndexMachineCycles[Op] == 0, "a defined second byte has no handler");
    cpu.Trap(false);  // PC stays after the undefined byte
  }
}

constinit const std::array<void (*)(TZ180Cpu&, uint16_t&), 256> TZ180Cpu::kIndexPage =
    []<size_t... Op>(std::index_sequence<Op...>) {
  return std::array<void (*)(TZ180Cpu&, uint16_t&), 256>{&IndexOperation<uint8_t(Op)>...};
}
(std::make_index_sequence<256>{});

void TZ180Cpu::ExecuteIndexInstruction(uint16_t& index) { kIndexPage[FetchOpcode()](*this, index); }

// The bit page's operation byte, one handler each: the group and the field
// are constants, so the operation is straight-line code.
template <uint8_t Op>
void TZ180Cpu::IndexBitOperation(TZ180Cpu& cpu, uint16_t address) {
  if constexpr ((Op & 7) != 6 || Op == 0x36) {
    cpu.Trap(true);  // PC stays after the operation byte
  } else {
    constexpr unsigned field = (Op >> 3) & 7;
    TZ180Registers& r = cpu.Regs;
    cpu.MachineCycles = kIndexBitMachineCycles[Op];
    cpu.ClockCycles = kIndexBitClockCycles[Op];
    uint8_t v = cpu.ReadMemory(address);
    if constexpr (Op >> 6 == 1) {  // BIT b,(X+d): read only
      alu::TestBit(r, field, v);
      return;
    } else if constexpr (Op >> 6 == 0) {  // RLC RRC RL RR SLA SRA - SRL (X+d)
      alu::Shift8(r, field, v);
    } else if constexpr (Op >> 6 == 2) {  // RES b,(X+d)
      alu::ResetBit(r, field, v);
    } else {  // SET b,(X+d)
      alu::SetBit(r, field, v);
    }
    cpu.WriteMemory(address, v);
  }
}

constinit const std::array<void (*)(TZ180Cpu&, uint16_t), 256> TZ180Cpu::kIndexBitPage =
    []<size_t... Op>(std::index_sequence<Op...>) {
  return std::array<void (*)(TZ180Cpu&, uint16_t), 256>{&IndexBitOperation<uint8_t(Op)>...};
}
(std::make_index_sequence<256>{});

void TZ180Cpu::ExecuteIndexBitInstruction(uint16_t& index) {
  // d is an operand byte (R does not count it); op is an opcode fetch.
  const uint16_t address = Displaced(index, FetchByte());
  kIndexBitPage[FetchOpcode()](*this, address);
}
