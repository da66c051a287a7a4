#include "cpu/z180_cpu.h"

void TZ180Cpu::ClockAsci(unsigned channel) { (void)channel; }
void TZ180Cpu::RecomputeAsciFrame(unsigned channel) { (void)channel; }
void TZ180Cpu::RecomputeAsciBitClocks(unsigned channel) { (void)channel; }
