#include "cpu/z180_cpu.h"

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

// Placeholder I/O cycle: the external bus only, until the on-chip block lands.
uint8_t TZ180Cpu::ReadIo(uint8_t high, uint8_t low) {
  WaitCycles += IoWaits;
  return InOut.ReadPort(uint16_t((high << 8) | low));
}

void TZ180Cpu::WriteIo(uint8_t high, uint8_t low, uint8_t value) {
  WaitCycles += IoWaits;
  InOut.WritePort(uint16_t((high << 8) | low), value);
}

TIoSnapshot TZ180Cpu::GetIoSnapshot() const { return TIoSnapshot{}; }
