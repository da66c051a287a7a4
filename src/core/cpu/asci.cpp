#include "cpu/z180_cpu.h"

void TZ180Cpu::ClockAsci(unsigned channel) { (void)channel; }
