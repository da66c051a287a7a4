// Acceptance of the on-chip interrupt requests and the TRAP on undefined
// opcodes. HALT and SLP only set their pending flags in the executors; Step
// latches them, and an accepted interrupt clears them.

#include <bit>

#include "cpu/z180_cpu.h"

namespace {
// Vector offsets of PRT0, PRT1, DMA0, DMA1, CSI/O, ASCI0, ASCI1.
constexpr uint8_t kVectorOffset[7] = {0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10};
constexpr uint8_t kAllSources = 0x7F;
}  // namespace

void TZ180Cpu::AcceptInterrupt() {
  const uint8_t pending = InterruptRequests & kAllSources;
  if (!IFF1 || pending == 0) return;
  // Highest priority = lowest set bit.
  const unsigned source = unsigned(std::countr_zero(pending));
  IFF1 = IFF2 = false;
  HaltPending = SleepPending = false;
  // The accepting cycles add no clocks to the step: their waits are dropped.
  const uint32_t waits = WaitCycles;
  PushWord(Regs.PC);
  const uint16_t vector = uint16_t((Regs.I << 8) | (Io.IL & 0xE0) | kVectorOffset[source]);
  const uint8_t lo = ReadMemory(vector);
  const uint8_t hi = ReadMemory(uint16_t(vector + 1));
  Regs.PC = uint16_t(lo | (hi << 8));
  WaitCycles = waits;
  InterruptRequests &= uint8_t(~(1u << source));
  if (DebugWatchEvents) [[unlikely]]
    DebugHooks->InterruptAccepted();
}

void TZ180Cpu::Trap(bool thirdByte) {
  // TRAP stays set until the program clears it; UFO tells which byte was bad.
  Io.ITC = uint8_t((Io.ITC & ~0x40) | 0x80 | (thirdByte ? 0x40 : 0));
  PushWord(Regs.PC);
  Regs.PC = 0;
  MachineCycles = thirdByte ? 6 : 4;
  ClockCycles = thirdByte ? 18 : 12;
  if (DebugWatchEvents) [[unlikely]]
    DebugHooks->Trapped();
}
