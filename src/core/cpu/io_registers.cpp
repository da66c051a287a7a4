// The on-chip I/O block: 64 addresses inside the processor, relocatable by
// ICR, holding the control registers of the serial channels, timers, DMA,
// interrupts and MMU. Every I/O cycle also goes out on the external bus.

#include "cpu/register_bits.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace bits;

constexpr uint8_t kTcrTif[2] = {TcrTif0, TcrTif1};

// Offsets 0x00-0x3F that hold a register; the rest fall through to the bus.
constexpr uint64_t kRegisterMap = [] {
  uint64_t map = ~uint64_t{0};
  for (unsigned offset : {0x11u, 0x12u, 0x13u, 0x19u, 0x1Au, 0x1Bu, 0x1Cu, 0x1Du, 0x1Eu, 0x1Fu, 0x2Du, 0x35u,
                          0x37u, 0x3Bu, 0x3Cu, 0x3Du})
    map &= ~(uint64_t{1} << offset);
  return map;
}();

constexpr bool IsRegister(unsigned offset) { return (kRegisterMap >> offset) & 1; }

constexpr uint8_t Byte(uint32_t value, unsigned shift) { return uint8_t(value >> shift); }

// Replaces the byte at `shift` of a value held in `width` bits.
template <typename T>
void SetByte(T& value, unsigned shift, uint8_t byte, uint32_t width_mask) {
  const uint32_t v = (uint32_t(value) & width_mask & ~(uint32_t{0xFF} << shift)) | (uint32_t(byte) << shift);
  value = T(v & width_mask);
}

// The 20-bit address registers SAR0, DAR0 and MAR1 at L, H, B.
uint8_t ReadAddress20(uint32_t value, unsigned part) {
  return part == 2 ? Byte(value, 16) & 0x0F : Byte(value, part * 8);
}
void WriteAddress20(uint32_t& value, unsigned part, uint8_t byte) {
  SetByte(value, part * 8, part == 2 ? uint8_t(byte & 0x0F) : byte, 0xFFFFF);
}

// TMDRnL hands out the low byte and freezes the high byte for the next TMDRnH
// read, so a 16-bit count read in two cycles is consistent.
uint8_t ReadTimerData(TZ180Cpu& cpu, unsigned n, bool high) {
  cpu.Io.TCR &= uint8_t(~kTcrTif[n]);
  const uint16_t count = cpu.Io.TMDR[n];
  if (!high) {
    cpu.TmdrLatch[n] = Byte(count, 8);
    cpu.TmdrLatchPending[n] = true;
    return Byte(count, 0);
  }
  if (cpu.TmdrLatchPending[n]) {
    cpu.TmdrLatchPending[n] = false;
    return cpu.TmdrLatch[n];
  }
  return Byte(count, 8);
}

uint8_t ReadRegister(TZ180Cpu& cpu, unsigned offset) {
  TOnChipRegisters& r = cpu.Io;
  switch (offset) {
    case 0x00:
    case 0x01: return r.CNTLA[offset];
    case 0x02:
    case 0x03: return r.CNTLB[offset - 0x02];
    case 0x04:
    case 0x05: return r.STAT[offset - 0x04];
    case 0x06:
    case 0x07: return r.TDR[offset - 0x06];
    case 0x08:
    case 0x09: {
      const unsigned ch = offset - 0x08;
      r.STAT[ch] &= uint8_t(~StatRdrf);
      return r.RDR[ch];
    }
    case 0x0A: return r.CNTR & 0xF7;
    case 0x0B: return r.TRD;
    case 0x0C: return ReadTimerData(cpu, 0, false);
    case 0x0D: return ReadTimerData(cpu, 0, true);
    case 0x0E: return Byte(r.RLDR[0], 0);
    case 0x0F: return Byte(r.RLDR[0], 8);
    case 0x10: {
      const uint8_t value = r.TCR;
      r.TCR &= uint8_t(~(kTcrTif[0] | kTcrTif[1]));
      return value;
    }
    case 0x14: return ReadTimerData(cpu, 1, false);
    case 0x15: return ReadTimerData(cpu, 1, true);
    case 0x16: return Byte(r.RLDR[1], 0);
    case 0x17: return Byte(r.RLDR[1], 8);
    case 0x18: return r.FRC;
    case 0x20:
    case 0x21:
    case 0x22: return ReadAddress20(r.SAR0, offset - 0x20);
    case 0x23:
    case 0x24:
    case 0x25: return ReadAddress20(r.DAR0, offset - 0x23);
    case 0x26: return Byte(r.BCR0, 0);
    case 0x27: return Byte(r.BCR0, 8);
    case 0x28:
    case 0x29:
    case 0x2A: return ReadAddress20(r.MAR1, offset - 0x28);
    case 0x2B: return Byte(r.IAR1, 0);
    case 0x2C: return Byte(r.IAR1, 8);
    case 0x2E: return Byte(r.BCR1, 0);
    case 0x2F: return Byte(r.BCR1, 8);
    case 0x30: return r.DSTAT & 0xCD;
    case 0x31: return r.DMODE & 0x3E;
    case 0x32: return r.DCNTL;
    case 0x33: return r.IL & 0xE0;
    case 0x34: return r.ITC & 0xC7;
    case 0x36: return r.RCR & 0xC3;
    case 0x38: return r.CBR;
    case 0x39: return r.BBR;
    case 0x3A: return r.CBAR;
    case 0x3E: return r.OMCR & 0xA0;
    case 0x3F: return r.ICR & 0xE0;
    default: return 0xFF;  // not reached: IsRegister filters
  }
}

void WriteRegister(TZ180Cpu& cpu, unsigned offset, uint8_t value) {
  TOnChipRegisters& r = cpu.Io;
  switch (offset) {
    case 0x00:
    case 0x01: {
      const unsigned ch = offset;
      r.CNTLA[ch] = value;
      cpu.RecomputeAsciFrame(ch);
      // EFR written 0 resets the error flags and reads back as 1.
      if (!(value & CntlaEfr)) {
        r.STAT[ch] &= uint8_t(~StatErrors);
        r.CNTLA[ch] |= CntlaEfr;
      }
      break;
    }
    case 0x02:
    case 0x03:
      r.CNTLB[offset - 0x02] = value;
      cpu.RecomputeAsciBitClocks(offset - 0x02);
      break;
    case 0x04: r.STAT[0] = uint8_t((r.STAT[0] & 0xF6) | (value & 0x09)); break;
    case 0x05: r.STAT[1] = uint8_t((r.STAT[1] & 0xF2) | (value & 0x0D)); break;
    case 0x06:
    case 0x07:
      r.TDR[offset - 0x06] = value;
      r.STAT[offset - 0x06] &= uint8_t(~StatTdre);
      break;
    case 0x08:
    case 0x09: r.RDR[offset - 0x08] = value; break;
    case 0x0A: r.CNTR = uint8_t((r.CNTR & 0x88) | (value & 0x77)); break;
    case 0x0B: r.TRD = value; break;
    case 0x0C: SetByte(r.TMDR[0], 0, value, 0xFFFF); break;
    case 0x0D: SetByte(r.TMDR[0], 8, value, 0xFFFF); break;
    case 0x0E: SetByte(r.RLDR[0], 0, value, 0xFFFF); break;
    case 0x0F: SetByte(r.RLDR[0], 8, value, 0xFFFF); break;
    case 0x10: r.TCR = uint8_t((r.TCR & 0xC0) | (value & 0x3F)); break;
    case 0x14: SetByte(r.TMDR[1], 0, value, 0xFFFF); break;
    case 0x15: SetByte(r.TMDR[1], 8, value, 0xFFFF); break;
    case 0x16: SetByte(r.RLDR[1], 0, value, 0xFFFF); break;
    case 0x17: SetByte(r.RLDR[1], 8, value, 0xFFFF); break;
    case 0x18: break;  // FRC is read-only
    case 0x20:
    case 0x21:
    case 0x22: WriteAddress20(r.SAR0, offset - 0x20, value); break;
    case 0x23:
    case 0x24:
    case 0x25: WriteAddress20(r.DAR0, offset - 0x23, value); break;
    // Byte counts are 16-bit registers; a count of 65536 in progress reads 0.
    case 0x26: SetByte(r.BCR0, 0, value, 0xFFFF); break;
    case 0x27: SetByte(r.BCR0, 8, value, 0xFFFF); break;
    case 0x28:
    case 0x29:
    case 0x2A: WriteAddress20(r.MAR1, offset - 0x28, value); break;
    case 0x2B: SetByte(r.IAR1, 0, value, 0xFFFF); break;
    case 0x2C: SetByte(r.IAR1, 8, value, 0xFFFF); break;
    case 0x2E: SetByte(r.BCR1, 0, value, 0xFFFF); break;
    case 0x2F: SetByte(r.BCR1, 8, value, 0xFFFF); break;
    case 0x30:
      r.DSTAT = uint8_t((r.DSTAT & 0x03) | (value & 0xFC));
      // Enabling a channel (DEn written 1 with its write-enable bit written 0)
      // also sets the main enable, which then stays on until reset.
      if (((value & DstatDe0) && !(value & DstatDwe0)) || ((value & DstatDe1) && !(value & DstatDwe1)))
        r.DSTAT |= DstatDme;
      break;
    case 0x31:
      r.DMODE = uint8_t((r.DMODE & 0xC1) | (value & 0x3E));
      // Burst needs a memory side: with both sides I/O the channel cycle-steals.
      cpu.Dma0Burst = (r.DMODE & 0x02) && (r.DMODE & 0x3C) != 0x3C;
      break;
    case 0x32: {
      static constexpr uint8_t kIoWaits[4] = {0, 2, 3, 4};
      r.DCNTL = value;
      cpu.MemoryWaits = value >> 6;
      cpu.IoWaits = kIoWaits[(value >> 4) & 0x03];
      break;
    }
    case 0x33: r.IL = uint8_t((value & 0xE0) | (r.IL & 0x1F)); break;
    case 0x34: r.ITC = uint8_t((value & 0x87) | (r.ITC & 0x78)); break;
    case 0x36: r.RCR = uint8_t((value & 0xC3) | (r.RCR & 0x3C)); break;
    case 0x38:
      r.CBR = value;
      cpu.UpdateMmu();
      break;
    case 0x39:
      r.BBR = value;
      cpu.UpdateMmu();
      break;
    case 0x3A:
      r.CBAR = value;
      cpu.UpdateMmu();
      break;
    case 0x3E: r.OMCR = uint8_t((value & 0xE0) | (r.OMCR & 0x1F)); break;
    case 0x3F: r.ICR = uint8_t((value & 0xE0) | (r.ICR & 0x1F)); break;
    default: break;
  }
}

}  // namespace

void TZ180Cpu::ResetOnChipRegisters() {
  TOnChipRegisters& r = Io;
  r.CNTLA[0] = r.CNTLA[1] = 0x08;
  r.CNTLB[0] = r.CNTLB[1] = 0x07;
  r.STAT[0] = r.STAT[1] = 0x02;
  r.TDR[0] = r.TDR[1] = 0x00;
  r.RDR[0] = r.RDR[1] = 0x00;
  r.CNTR = 0x0F;
  r.TRD = 0x00;
  r.TMDR[0] = r.TMDR[1] = 0xFFFF;
  r.RLDR[0] = r.RLDR[1] = 0xFFFF;
  r.TCR = 0x00;
  r.FRC = 0xFF;
  r.SAR0 = r.DAR0 = r.BCR0 = r.MAR1 = r.BCR1 = 0;
  r.IAR1 = 0;
  r.DSTAT = 0x32;
  r.DMODE = 0xC1;
  r.DCNTL = 0xF0;
  r.IL = 0x00;
  r.ITC = 0x01;
  r.RCR = 0xFC;
  r.CBR = 0x00;
  r.BBR = 0x00;
  r.CBAR = 0xF0;
  r.OMCR = 0xFF;
  r.ICR = 0x1F;
}

uint8_t TZ180Cpu::ReadIo(uint8_t high, uint8_t low) {
  WaitCycles += IoWaits;
  // The external cycle happens even where the block answers instead.
  uint8_t value = InOut.ReadPort(uint16_t((high << 8) | low));
  const unsigned offset = low & 0x3F;
  if (high == 0 && (low & 0xC0) == (Io.ICR & 0xC0) && IsRegister(offset)) {
    // The peripherals catch up before the program sees them; reads have side
    // effects too (RDRF, TIF, the TMDR latch), so the horizon is new after.
    PayPendingClocks();
    value = ReadRegister(*this, offset);
    if (Stepping) UpdateHorizon();
  }
  if (DebugWatchIo) [[unlikely]]
    DmaStopHit |= DebugHooks->IoAccess(uint16_t((high << 8) | low), value, false, InDma) && InDma;
  return value;
}

void TZ180Cpu::WriteIo(uint8_t high, uint8_t low, uint8_t value) {
  WaitCycles += IoWaits;
  InOut.WritePort(uint16_t((high << 8) | low), value);
  SyncMemoryLayout();  // the boot ROM switch lives on the external bus
  const unsigned offset = low & 0x3F;
  if (high == 0 && (low & 0xC0) == (Io.ICR & 0xC0) && IsRegister(offset)) {
    PayPendingClocks();  // the peripherals catch up before the program changes them
    WriteRegister(*this, offset, value);
    if (Stepping) UpdateHorizon();  // also a DMA start, which the step must then run
  }
  if (DebugWatchIo) [[unlikely]]
    DmaStopHit |= DebugHooks->IoAccess(uint16_t((high << 8) | low), value, true, InDma) && InDma;
}

TIoSnapshot TZ180Cpu::GetIoSnapshot() const {
  const TOnChipRegisters& r = Io;
  // clang-format off
  return TIoSnapshot{
      r.CNTLA[0], r.CNTLA[1], r.CNTLB[0], r.CNTLB[1], r.STAT[0], r.STAT[1],
      r.TDR[0], r.TDR[1], r.RDR[0], r.RDR[1], r.CNTR, r.TRD,
      Byte(r.TMDR[0], 0), Byte(r.TMDR[0], 8), Byte(r.RLDR[0], 0), Byte(r.RLDR[0], 8), r.TCR,
      Byte(r.TMDR[1], 0), Byte(r.TMDR[1], 8), Byte(r.RLDR[1], 0), Byte(r.RLDR[1], 8), r.FRC,
      Byte(r.SAR0, 0), Byte(r.SAR0, 8), Byte(r.SAR0, 16),
      Byte(r.DAR0, 0), Byte(r.DAR0, 8), Byte(r.DAR0, 16),
      Byte(r.BCR0, 0), Byte(r.BCR0, 8),
      Byte(r.MAR1, 0), Byte(r.MAR1, 8), Byte(r.MAR1, 16),
      Byte(r.IAR1, 0), Byte(r.IAR1, 8),
      Byte(r.BCR1, 0), Byte(r.BCR1, 8),
      r.DSTAT, r.DMODE, r.DCNTL, r.IL, r.ITC, r.RCR,
      r.CBR, r.BBR, r.CBAR, r.OMCR, r.ICR};
  // clang-format on
}
