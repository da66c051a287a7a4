#pragma once
// The processor's whole working state between two Step calls as a plain
// value: what a saved machine keeps of it and gives back. The debugger's
// hooks and the host's stop requests are no part of it.

#include <cstdint>

#include "cpu/z180_cpu.h"

struct TCpuState {
  uint32_t MachineCycles = 0, ClockCycles = 0, WaitCycles = 0;
  uint32_t IoWaits = 0, MemoryWaits = 0;
  TZ180Registers Regs;  // R with every opcode fetch counted in
  TOnChipRegisters Io;
  bool IFF1 = false, IFF2 = false;
  bool Sleeping = false, SleepPending = false;
  bool Halted = false, HaltPending = false;
  uint8_t InterruptMode = 0;
  uint8_t InterruptRequests = 0;
  TAsciChannel Asci[2];
  uint8_t PrescalerCount = 0;
  uint8_t TmdrLatch[2] = {0, 0};
  bool TmdrLatchPending[2] = {false, false};
  bool Dma0Burst = false;
  bool Dma0Held = false;  // a debugger stop came in the middle of a channel-0 burst
  uint64_t InstructionCount = 0;
  uint64_t TotalClocks = 0;
};

// Only between Step calls, when the peripherals have been paid every clock.
TCpuState CaptureCpuState(const TZ180Cpu& cpu);
// The memory's layout must already be the state's: the page table is built
// anew from it.
void ApplyCpuState(TZ180Cpu& cpu, const TCpuState& state);
