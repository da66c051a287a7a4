// The CB page: rotates and shifts (00-3F), BIT (40-7F), RES (80-BF) and SET
// (C0-FF) on r = B C D E H L (HL) A by the z field; the y field is the
// rotate/shift operation or the bit number. CB 30-37 would be a shift left
// setting bit 0, which this processor does not have: they trap.

#include <array>

#include "cpu/alu.h"
#include "cpu/exec_decode.h"
#include "cpu/z180_cpu.h"

namespace {

using decode::kMemoryOperand;

// clang-format off

// Machine cycles per second byte. 30-37 trap; Trap sets its own counts, the
// entries hold the same values for the reader.
constexpr std::array<uint8_t, 256> kMachineCycles = {
    /*        -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 -A -B -C -D -E -F */
    /* 0- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* 1- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* 2- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* 3- */   4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 5, 3,
    /* 4- */   2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 3, 2,
    /* 5- */   2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 3, 2,
    /* 6- */   2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 3, 2,
    /* 7- */   2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 3, 2,
    /* 8- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* 9- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* A- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* B- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* C- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* D- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* E- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
    /* F- */   3, 3, 3, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 5, 3,
};

// Clock states per second byte, laid out as kMachineCycles.
constexpr std::array<uint8_t, 256> kClockCycles = {
    /*        -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 -A -B -C -D -E -F */
    /* 0- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* 1- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* 2- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* 3- */  12,12,12,12,12,12,12,12, 7, 7, 7, 7, 7, 7,13, 7,
    /* 4- */   6, 6, 6, 6, 6, 6, 9, 6, 6, 6, 6, 6, 6, 6, 9, 6,
    /* 5- */   6, 6, 6, 6, 6, 6, 9, 6, 6, 6, 6, 6, 6, 6, 9, 6,
    /* 6- */   6, 6, 6, 6, 6, 6, 9, 6, 6, 6, 6, 6, 6, 6, 9, 6,
    /* 7- */   6, 6, 6, 6, 6, 6, 9, 6, 6, 6, 6, 6, 6, 6, 9, 6,
    /* 8- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* 9- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* A- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* B- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* C- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* D- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* E- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
    /* F- */   7, 7, 7, 7, 7, 7,13, 7, 7, 7, 7, 7, 7, 7,13, 7,
};

// clang-format on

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
