#include "cpu/z180_cpu.h"

// One emulated clock of every on-chip peripheral, in the order of the chip:
// free-running counter, serial channel 0, serial channel 1, timer prescaler.
void TZ180Cpu::ClockPeripheralsOnce() {
  Io.FRC = uint8_t(Io.FRC - 1);
  ClockAsci(0);
  ClockAsci(1);
  ClockPrescaler();
}

void TZ180Cpu::AdvancePeripherals(uint32_t clocks) {
  while (clocks-- != 0) ClockPeripheralsOnce();
}
