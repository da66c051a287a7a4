// The CB page: rotates and shifts (00-3F), BIT (40-7F), RES (80-BF) and SET
// (C0-FF) on r = B C D E H L (HL) A by the z field; the y field is the
// rotate/shift operation or the bit number. CB 30-37 would be a shift left
// setting bit 0, which this processor does not have: they trap.

#include <array>

#include "cpu/alu.h"
#include "cpu/cycle_tables.h"
#include "cpu/exec_decode.h"
#include "cpu/z180_cpu.h"

namespace {

using decode::kMemoryOperand;

using namespace cycles::cb;

// One CB operation on r or (HL). The x field picks the group: 0 rotate/shift
// (y = operation), 1 BIT, 2 RES, 3 SET (y = bit number). BIT on (HL) only
// reads; every other (HL) form reads, changes and writes back.
template <uint8_t Op>
void BitOperation(TZ180Cpu& cpu) {
  constexpr unsigned group = decode::X(Op), y = decode::Y(Op), reg = decode::Z(Op);
  static_assert(!(group == 0 && y == 6), "CB 30-37 trap");
  uint8_t v = reg == kMemoryOperand ? cpu.ReadMemory(cpu.Regs.HL) : cpu.Regs.Get8(reg);
  if constexpr (group == 1) {
    alu::TestBit(cpu.Regs, y, v);
    return;
  } else if constexpr (group == 0) {
    alu::Shift8(cpu.Regs, y, v);
  } else if constexpr (group == 2) {
    alu::ResetBit(cpu.Regs, y, v);
  } else {
    alu::SetBit(cpu.Regs, y, v);
  }
  if constexpr (reg == kMemoryOperand)
    cpu.WriteMemory(cpu.Regs.HL, v);
  else
    cpu.Regs.Set8(reg, v);
}

}  // namespace

[[gnu::flatten]] void TZ180Cpu::ExecuteCbInstruction() {
  const uint8_t op = FetchOpcode();
  MachineCycles = kMachineCycles[op];
  ClockCycles = kClockCycles[op];

  // clang-format off
  switch (op) {
    // 00-3F: RLC, RRC, RL, RR, SLA, SRA, (undefined), SRL
    KESTREL_OPS16(0x00, BitOperation)
    KESTREL_OPS16(0x10, BitOperation)
    KESTREL_OPS16(0x20, BitOperation)
    case 0x30: case 0x31: case 0x32: case 0x33:
    case 0x34: case 0x35: case 0x36: case 0x37:
      Trap(false);  // undefined second byte: UFO = 0, PC stays after it
      break;
    KESTREL_OPS8(0x38, BitOperation)
    // 40-7F: BIT b,r
    KESTREL_OPS16(0x40, BitOperation)
    KESTREL_OPS16(0x50, BitOperation)
    KESTREL_OPS16(0x60, BitOperation)
    KESTREL_OPS16(0x70, BitOperation)
    // 80-BF: RES b,r
    KESTREL_OPS16(0x80, BitOperation)
    KESTREL_OPS16(0x90, BitOperation)
    KESTREL_OPS16(0xA0, BitOperation)
    KESTREL_OPS16(0xB0, BitOperation)
    // C0-FF: SET b,r
    KESTREL_OPS16(0xC0, BitOperation)
    KESTREL_OPS16(0xD0, BitOperation)
    KESTREL_OPS16(0xE0, BitOperation)
    KESTREL_OPS16(0xF0, BitOperation)
  }
  // clang-format on
}
