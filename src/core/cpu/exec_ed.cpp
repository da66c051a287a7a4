#include "cpu/z180_cpu.h"

void TZ180Cpu::ExecuteEdInstruction() {
  FetchOpcode();
  Trap(false);
}
