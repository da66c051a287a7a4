/*
 * Builds the logical-to-physical page table and the host page pointers drawn from it, sends
 * accesses without a host pointer through the memory object and the debugger, resets the processor
 * and takes register snapshots. UpdateMmu must run after any change to CBAR, BBR, CBR, the memory
 * layout or the watched pages, because the inline accessors read only its tables.
 */
#include "cpu/z180_cpu.h"

TZ180Cpu::TZ180Cpu(TSystemMemory& memory, TSystemInOut& inOut) : Memory(memory), InOut(inOut) {
  // Created, not reset: every register 0, so CBAR = 0 maps every page through
  // CBR = 0 onto itself.
  UpdateMmu();
}

// Pages below CBAR's low nibble map unchanged, those below its high nibble go through BBR, and the
// rest go through CBR. With CBAR 0x84 and BBR 0x10, page 5 gets offset 0x10000, so logical 0x5000
// reaches physical 0x15000.
void TZ180Cpu::UpdateMmu() {
  const unsigned ba = Io.CBAR & 0x0F;
  const unsigned ca = Io.CBAR >> 4;
  for (unsigned page = 0; page < 16; ++page) {
    if (page < ba)
      PageOffset[page] = 0;
    else if (page < ca)
      PageOffset[page] = uint32_t(Io.BBR) << 12;
    else
      PageOffset[page] = uint32_t(Io.CBR) << 12;
    const uint32_t physical = ((page << 12) + PageOffset[page]) & 0xFFFFF;
    const uint8_t* readable = Memory.ReadablePage(physical);
    uint8_t* writable = Memory.WritablePage(physical);
    // A watched frame keeps its translation but loses its host pointer, so every access to it
    // reaches the slow path and the debugger.
    if (DebugWatchMemory) {
      const unsigned frame = physical >> 12;
      if ((DebugReadPages[frame >> 6] >> (frame & 63)) & 1) readable = nullptr;
      if ((DebugWritePages[frame >> 6] >> (frame & 63)) & 1) writable = nullptr;
    }
    const uintptr_t start = uintptr_t(page) << 12;
    ReadBase[page] = readable ? reinterpret_cast<uintptr_t>(readable) - start : 0;
    WriteBase[page] = writable ? reinterpret_cast<uintptr_t>(writable) - start : 0;
  }
  // Recorded so that SyncMemoryLayout can tell when the table is stale.
  MemoryGeneration = Memory.Generation();
}

[[gnu::noinline]] uint8_t TZ180Cpu::ReadMemorySlow(uint16_t address) {
  const uint32_t physical = TranslateAddress(address);
  const uint8_t value = Memory.ReadByte(physical);
  if (DebugWatchMemory) [[unlikely]]
    DebugHooks->MemoryAccess(physical, value, false, false);
  return value;
}

[[gnu::noinline]] void TZ180Cpu::WriteMemorySlow(uint16_t address, uint8_t value) {
  const uint32_t physical = TranslateAddress(address);
  Memory.WriteByte(physical, value);
  if (DebugWatchMemory) [[unlikely]]
    DebugHooks->MemoryAccess(physical, value, true, false);
}

void TZ180Cpu::Reset() {
  Regs.I = 0;
  Regs.R = 0;
  // Cleared together with R, so RNow gives 0 instead of adding fetches counted before the reset.
  RFetches = 0;
  Regs.PC = 0;
  Regs.SP = 0;
  IFF1 = IFF2 = false;
  Halted = HaltPending = false;
  Sleeping = SleepPending = false;
  Dma0Burst = Dma0Held = false;
  InterruptMode = 0;
  InterruptRequests = 0;
  // The core register pairs keep their values. ResetOnChipRegisters must come before UpdateMmu
  // because the mapping is computed from CBAR, BBR and CBR.
  ResetOnChipRegisters();
  UpdateMmu();
}

TCoreSnapshot TZ180Cpu::GetCoreSnapshot() const {
  // Reads through the memory object rather than ReadMemory, so taking a snapshot adds no wait
  // cycles and reports no watchpoint access.
  const auto at = [this](uint16_t address) { return Memory.ReadByte(TranslateAddress(address)); };
  const TZ180Registers& r = Regs;
  TCoreSnapshot s{};
  s.A = r.A();
  s.F = r.F();
  s.B = r.B();
  s.C = r.C();
  s.BC = r.BC;
  s.AtBC = at(r.BC);
  s.D = r.D();
  s.E = r.E();
  s.DE = r.DE;
  s.AtDE = at(r.DE);
  s.H = r.H();
  s.L = r.L();
  s.HL = r.HL;
  s.AtHL = at(r.HL);
  s.A_ = uint8_t(r.AF_ >> 8);
  s.F_ = uint8_t(r.AF_);
  s.B_ = uint8_t(r.BC_ >> 8);
  s.C_ = uint8_t(r.BC_);
  s.BC_ = r.BC_;
  s.AtBC_ = at(r.BC_);
  s.D_ = uint8_t(r.DE_ >> 8);
  s.E_ = uint8_t(r.DE_);
  s.DE_ = r.DE_;
  s.AtDE_ = at(r.DE_);
  s.H_ = uint8_t(r.HL_ >> 8);
  s.L_ = uint8_t(r.HL_);
  s.HL_ = r.HL_;
  s.AtHL_ = at(r.HL_);
  s.I = r.I;
  s.R = RNow();
  s.IX = r.IX;
  s.IY = r.IY;
  s.SP = r.SP;
  s.AtSP = at(r.SP);
  s.PC = r.PC;
  s.AtPC = at(r.PC);
  s.PhysicalPC = TranslateAddress(r.PC);
  s.IFF1 = IFF1;
  s.IFF2 = IFF2;
  s.InterruptMode = InterruptMode;
  return s;
}
