#include "cpu/z180_cpu.h"

void TZ180Cpu::ExecuteIndexInstruction(uint16_t& index) {
  (void)index;
  FetchOpcode();
  Trap(false);
}

void TZ180Cpu::ExecuteIndexBitInstruction(uint16_t& index) {
  (void)index;
  FetchByte();
  FetchOpcode();
  Trap(true);
}
