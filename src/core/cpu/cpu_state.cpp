/*
 * Copies the processor's counters, registers, on-chip I/O registers, interrupt flags, serial
 * channels, timer latches and DMA state into a TCpuState, and back. Capture takes R and the clock
 * total through RNow and ClockNow rather than the raw fields. Apply restores the same fields,
 * clears the bookkeeping of a Step call in progress, and rebuilds the page table last, once CBAR,
 * BBR and CBR hold their restored values.
 */
#include "cpu/cpu_state.h"

// The one reader and writer of the processor's private working state.
struct TCpuStateAccess {
  static TCpuState Capture(const TZ180Cpu& cpu) {
    TCpuState s;
    s.MachineCycles = cpu.MachineCycles;
    s.ClockCycles = cpu.ClockCycles;
    s.WaitCycles = cpu.WaitCycles;
    s.IoWaits = cpu.IoWaits;
    s.MemoryWaits = cpu.MemoryWaits;
    s.Regs = cpu.Regs;
    // R comes from RNow() rather than Regs, so the saved value has every opcode fetch counted in,
    // as TCpuState promises.
    s.Regs.R = cpu.RNow();
    s.Io = cpu.Io;
    s.IFF1 = cpu.IFF1;
    s.IFF2 = cpu.IFF2;
    s.Sleeping = cpu.Sleeping;
    s.SleepPending = cpu.SleepPending;
    s.Halted = cpu.Halted;
    s.HaltPending = cpu.HaltPending;
    s.InterruptMode = cpu.InterruptMode;
    s.InterruptRequests = cpu.InterruptRequests;
    // Each pass copies one of the two serial channels and one of the two timer latches.
    for (unsigned n = 0; n < 2; ++n) {
      s.Asci[n] = cpu.Asci[n];
      s.TmdrLatch[n] = cpu.TmdrLatch[n];
      s.TmdrLatchPending[n] = cpu.TmdrLatchPending[n];
    }
    s.PrescalerCount = cpu.PrescalerCount;
    s.Dma0Burst = cpu.Dma0Burst;
    s.Dma0Held = cpu.Dma0Held;
    s.InstructionCount = cpu.InstructionCount;
    // Between calls nothing is owed to the peripherals; ClockNow is exact.
    s.TotalClocks = cpu.ClockNow();
    return s;
  }

  static void Apply(TZ180Cpu& cpu, const TCpuState& s) {
    cpu.MachineCycles = s.MachineCycles;
    cpu.ClockCycles = s.ClockCycles;
    cpu.WaitCycles = s.WaitCycles;
    cpu.IoWaits = s.IoWaits;
    cpu.MemoryWaits = s.MemoryWaits;
    cpu.Regs = s.Regs;
    // The restored R already counts every fetch, so the fetch tally starts again from zero instead
    // of adding those fetches a second time.
    cpu.RFetches = 0;
    cpu.Io = s.Io;
    cpu.IFF1 = s.IFF1;
    cpu.IFF2 = s.IFF2;
    cpu.Sleeping = s.Sleeping;
    cpu.SleepPending = s.SleepPending;
    cpu.Halted = s.Halted;
    cpu.HaltPending = s.HaltPending;
    cpu.InterruptMode = s.InterruptMode;
    cpu.InterruptRequests = s.InterruptRequests;
    for (unsigned n = 0; n < 2; ++n) {
      cpu.Asci[n] = s.Asci[n];
      cpu.TmdrLatch[n] = s.TmdrLatch[n];
      cpu.TmdrLatchPending[n] = s.TmdrLatchPending[n];
    }
    cpu.PrescalerCount = s.PrescalerCount;
    cpu.Dma0Burst = s.Dma0Burst;
    cpu.Dma0Held = s.Dma0Held;
    cpu.InstructionCount = s.InstructionCount;
    cpu.TotalClocks = s.TotalClocks;
    // The captured total was exact, with nothing owed to the peripherals, so no clocks are pending
    // after the restore.
    cpu.PendingClocks = 0;
    // These flags only describe a Step call that is running, and a state taken between calls never
    // has one.
    cpu.InDma = cpu.DmaStopHit = false;
    cpu.StopRequested = false;
    // The page table and its host pointers follow the new CBAR/BBR/CBR and
    // the memory as it is now.
    cpu.UpdateMmu();
  }
};

TCpuState CaptureCpuState(const TZ180Cpu& cpu) { return TCpuStateAccess::Capture(cpu); }

void ApplyCpuState(TZ180Cpu& cpu, const TCpuState& state) { TCpuStateAccess::Apply(cpu, state); }
