#include "cpu/z180_cpu.h"

void TZ180Cpu::ExecuteInstruction() {
  const uint8_t op = FetchOpcode();
  switch (op) {
    case 0x00:  // NOP
      MachineCycles = 1;
      ClockCycles = 3;
      break;
    case 0x76:  // HALT
      HaltPending = true;
      MachineCycles = 1;
      ClockCycles = 3;
      break;
    case 0xCB: ExecuteCbInstruction(); break;
    case 0xED: ExecuteEdInstruction(); break;
    case 0xDD: ExecuteIndexInstruction(Regs.IX); break;
    case 0xFD: ExecuteIndexInstruction(Regs.IY); break;
    default:
      MachineCycles = 1;
      ClockCycles = 3;
      break;
  }
}
