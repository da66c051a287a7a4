// The two DMA channels. Channel 0 moves bytes between memory and memory or
// memory and I/O, channel 1 between memory and one I/O address. The engine
// works on physical addresses and charges only its wait states to the step.

#include "cpu/register_bits.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace bits;

enum class TDma0Path { None, MemoryToMemory, IoToMemory, MemoryToIo };

// DMODE bits 5-4 (destination) and 3-2 (source): 00 memory +1, 01 memory -1,
// 10 memory fixed, 11 I/O fixed.
TDma0Path Dma0Path(uint8_t dmode) {
  const unsigned dm = (dmode >> 4) & 3, sm = (dmode >> 2) & 3;
  if (dm != 3 && sm != 3) return dm == 2 && sm == 2 ? TDma0Path::None : TDma0Path::MemoryToMemory;
  if (sm == 3 && dm < 2) return TDma0Path::IoToMemory;
  if (dm == 3 && sm < 2) return TDma0Path::MemoryToIo;
  return TDma0Path::None;
}

uint32_t Advance(uint32_t address, unsigned mode) {
  if (mode == 0) return (address + 1) & 0xFFFFF;
  if (mode == 1) return (address - 1) & 0xFFFFF;
  return address;
}

// Byte counts are 16-bit: 0 stands for 65536.
void CountDown(uint32_t& count) {
  if (count == 0) count = 0x10000;
  --count;
}

}  // namespace

bool TZ180Cpu::Dma0BurstActive() const {
  if (!Dma0Burst || Sleeping || (Io.DSTAT & (DstatDe0 | DstatDme)) != (DstatDe0 | DstatDme)) return false;
  const TDma0Path path = Dma0Path(Io.DMODE);
  return path == TDma0Path::MemoryToMemory || (path != TDma0Path::None && InOut.Dreq0());
}

// The engine's memory cycles; a watched access reports to the debugger.
uint8_t TZ180Cpu::DmaReadMemory(uint32_t physical) {
  const uint8_t value = Memory.ReadByte(physical);
  if (DebugWatchMemory) [[unlikely]]
    DmaStopHit |= DebugHooks->MemoryAccess(physical, value, false, true);
  return value;
}

void TZ180Cpu::DmaWriteMemory(uint32_t physical, uint8_t value) {
  Memory.WriteByte(physical, value);
  if (DebugWatchMemory) [[unlikely]]
    DmaStopHit |= DebugHooks->MemoryAccess(physical, value, true, true);
}

void TZ180Cpu::RunDma() {
  // I/O cycles in here are the engine's, for the debugger's reports.
  InDma = true;
  if (Io.DSTAT & DstatDe0) RunDma0();
  // A channel-0 burst holds the bus; channel 1 waits for it.
  if ((Io.DSTAT & DstatDe1) && !Dma0BurstActive()) RunDma1();
  InDma = DmaStopHit = false;
}

void TZ180Cpu::RunDma0() {
  const TDma0Path path = Dma0Path(Io.DMODE);
  if (path == TDma0Path::None) return;
  const bool ioSide = path != TDma0Path::MemoryToMemory;
  if (Io.BCR0 == 0) Io.BCR0 = 0x10000;
  // Cycle steal moves one byte per step, burst the whole block. The count is
  // fixed up front so a transfer that rewrites the DMA registers through I/O
  // cannot keep the loop going.
  uint32_t transfers = Dma0Burst ? Io.BCR0 : 1;
  while (transfers-- != 0 && (Io.DSTAT & DstatDe0)) {
    if (ioSide && !InOut.Dreq0()) break;
    if (Io.BCR0 == 1) InOut.Tend0();
    const unsigned dm = (Io.DMODE >> 4) & 3, sm = (Io.DMODE >> 2) & 3;
    switch (path) {
      case TDma0Path::MemoryToMemory:
        DmaWriteMemory(Io.DAR0, DmaReadMemory(Io.SAR0));
        Io.SAR0 = Advance(Io.SAR0, sm);
        Io.DAR0 = Advance(Io.DAR0, dm);
        ClockCycles += 2 * MemoryWaits;
        break;
      case TDma0Path::IoToMemory:
        DmaWriteMemory(Io.DAR0, ReadIo(uint8_t(Io.SAR0 >> 8), uint8_t(Io.SAR0)));
        Io.DAR0 = Advance(Io.DAR0, dm);
        ClockCycles += MemoryWaits + IoWaits;
        break;
      case TDma0Path::MemoryToIo:
        WriteIo(uint8_t(Io.DAR0 >> 8), uint8_t(Io.DAR0), DmaReadMemory(Io.SAR0));
        Io.SAR0 = Advance(Io.SAR0, sm);
        ClockCycles += MemoryWaits + IoWaits;
        break;
      case TDma0Path::None: break;
    }
    CountDown(Io.BCR0);
    if (Io.BCR0 == 0) {
      Io.DSTAT &= uint8_t(~DstatDe0);
      if (Io.DSTAT & DstatDie0) RequestInterrupt(IrqDma0);
    }
    // A watchpoint stops right after its byte, also inside a burst; the
    // burst then goes on with the next step.
    if (DmaStopHit) [[unlikely]] {
      DmaStopHit = false;
      Dma0Held = transfers != 0 && (Io.DSTAT & DstatDe0);
      return;
    }
  }
}

void TZ180Cpu::RunDma1() {
  if (!InOut.Dreq1()) return;
  if (Io.BCR1 == 0) Io.BCR1 = 0x10000;
  if (Io.BCR1 == 1) InOut.Tend1();
  const unsigned dim = Io.DCNTL & 3;
  const uint8_t high = uint8_t(Io.IAR1 >> 8), low = uint8_t(Io.IAR1);
  if (dim < 2)
    WriteIo(high, low, DmaReadMemory(Io.MAR1));
  else
    DmaWriteMemory(Io.MAR1, ReadIo(high, low));
  Io.MAR1 = Advance(Io.MAR1, dim & 1);
  ClockCycles += MemoryWaits + IoWaits;
  CountDown(Io.BCR1);
  if (Io.BCR1 == 0) {
    Io.DSTAT &= uint8_t(~DstatDe1);
    if (Io.DSTAT & DstatDie1) RequestInterrupt(IrqDma1);
  }
}
