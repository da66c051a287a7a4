// The two asynchronous serial channels. Channel 0 talks to the terminal through
// the I/O bus, channel 1 is unconnected. Both are paced in emulated clocks by
// the bit time from CNTLB and the frame length from CNTLA.

#include <algorithm>
#include <optional>

#include "cpu/register_bits.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace bits;

// Start bit + data bits + parity bit + stop bits, by MOD2-MOD0.
constexpr uint8_t kFrameBits[8] = {9, 10, 10, 11, 10, 11, 11, 12};

// Bit times still needed before a character is complete. A count already at or
// past the frame length (the frame was shortened mid-character) completes at
// the next bit time instead of running on until the 8-bit counter wraps.
inline uint32_t BitTimesToComplete(uint8_t count, uint8_t frameBits) {
  return count < frameBits ? uint32_t(frameBits - count) : 1u;
}

}  // namespace

void TZ180Cpu::RecomputeAsciFrame(unsigned channel) {
  Asci[channel].FrameBits = kFrameBits[Io.CNTLA[channel] & 0x07];
}

void TZ180Cpu::RecomputeAsciBitClocks(unsigned channel) {
  const uint8_t cntlb = Io.CNTLB[channel];
  const unsigned ss = cntlb & 0x07;
  // SS = 7 selects the external clock on the chip; here it means a bit time at
  // every clock, which BitClocks = 0 expresses.
  Asci[channel].BitClocks =
      ss == 7 ? 0 : uint32_t((cntlb & CntlbDr) ? 64 : 16) * ((cntlb & CntlbPs) ? 30 : 10) << ss;
}

// TDR into an empty TSR, and a waiting RSR into an empty RDR.
void TZ180Cpu::AsciHandOver(unsigned channel) {
  TAsciChannel& c = Asci[channel];
  uint8_t& stat = Io.STAT[channel];
  if (!(stat & StatTdre) && c.TsrEmpty) {
    c.TSR = Io.TDR[channel];
    c.TsrEmpty = false;
    stat |= StatTdre;
  }
  if (!(stat & StatRdrf) && c.RsrFull) {
    Io.RDR[channel] = c.RSR;
    c.RsrFull = false;
    stat |= StatRdrf;
  }
}

bool TZ180Cpu::AsciReceiving(unsigned channel) {
  return (Io.CNTLA[channel] & CntlaRe) && !Asci[channel].RsrFull &&
         (channel == 0 ? InOut.Asci0ReceiveReady() : InOut.Asci1ReceiveReady());
}

void TZ180Cpu::AsciBitTime(unsigned channel, std::optional<bool> receiving) {
  TAsciChannel& c = Asci[channel];
  const uint8_t cntla = Io.CNTLA[channel];
  uint8_t& stat = Io.STAT[channel];

  if ((cntla & CntlaTe) && !c.TsrEmpty) {
    if (++c.TransmitBitCount >= c.FrameBits) {
      if (channel == 0)
        InOut.Asci0Transmit(c.TSR);
      else
        InOut.Asci1Transmit(c.TSR);
      c.TsrEmpty = true;
      c.TransmitBitCount = 0;
      receiving.reset();  // the far end may have answered what it was sent
    }
  }

  // The receiver counts a frame only while a character is waiting at the far
  // end, and takes it only when RSR is free: a character that arrives while
  // RDR is still full waits in RSR, it is never overwritten.
  if (receiving ? *receiving : AsciReceiving(channel)) {
    if (++c.ReceiveBitCount >= c.FrameBits) {
      c.RSR = channel == 0 ? InOut.Asci0Receive() : InOut.Asci1Receive();
      c.RsrFull = true;
      c.ReceiveBitCount = 0;
    }
  }

  const TInterruptSource source = channel == 0 ? IrqAsci0 : IrqAsci1;
  if ((stat & StatTie) && (stat & StatTdre)) RequestInterrupt(source);
  if ((stat & StatRdrf) && c.RsrFull) stat |= StatOvrn;
  if ((stat & StatRie) && (stat & (StatRdrf | StatOvrn))) RequestInterrupt(source);
}

// Clocks until the transmitter hands the character it is sending (or the one
// waiting in TDR for an empty TSR) on; UINT32_MAX when there is none. Exact
// until the program touches the channel's registers.
uint32_t TZ180Cpu::TransmitHorizon(unsigned channel) const {
  const TAsciChannel& c = Asci[channel];
  if (!(Io.CNTLA[channel] & CntlaTe) || (c.TsrEmpty && (Io.STAT[channel] & StatTdre))) return UINT32_MAX;
  // A waiting TDR moves into TSR at the first clock, before that clock's bit
  // time, which then already counts for it.
  const uint32_t period = std::max<uint32_t>(c.BitClocks, 1);
  const uint32_t toBitTime = c.ClockCount < period ? period - c.ClockCount : 1;
  return toBitTime + (BitTimesToComplete(c.TransmitBitCount, c.FrameBits) - 1) * period;
}

// One clock of a channel: the reference behaviour that AdvanceAsci must match.
void TZ180Cpu::ClockAsci(unsigned channel) {
  if (!(Io.CNTLA[channel] & (CntlaTe | CntlaRe))) return;
  TAsciChannel& c = Asci[channel];
  ++c.ClockCount;
  AsciHandOver(channel);
  if (c.ClockCount >= c.BitClocks) {
    c.ClockCount = 0;
    AsciBitTime(channel);
  }
}

// Many clocks of an active channel at once. Between two bit times nothing but
// the clock count moves, and a hand-over can only be due at the first clock of
// the batch or at the clock after a bit time. Bit times in a row that complete
// no character are alike too: nothing reaches the terminal between them, so
// whether a key waits cannot change; they only advance the bit counters, and
// the requests and OVRN they raise stay raised. So they are taken together and
// only the last one of a run is played out in full.
void TZ180Cpu::AdvanceAsci(unsigned channel, uint32_t clocks) {
  TAsciChannel& c = Asci[channel];
  const uint32_t period = std::max<uint32_t>(c.BitClocks, 1);
  while (clocks != 0) {
    AsciHandOver(channel);
    const uint32_t toBitTime = c.ClockCount < period ? period - c.ClockCount : 1;
    if (toBitTime > clocks) {
      c.ClockCount += clocks;
      return;
    }
    clocks -= toBitTime;
    c.ClockCount = 0;

    const bool transmitting = (Io.CNTLA[channel] & CntlaTe) && !c.TsrEmpty;
    const bool receiving = AsciReceiving(channel);
    // Bit times up to the next completed character, this one included, but
    // no more than are within reach.
    uint32_t run = UINT32_MAX;
    if (transmitting) run = BitTimesToComplete(c.TransmitBitCount, c.FrameBits);
    if (receiving) run = std::min(run, BitTimesToComplete(c.ReceiveBitCount, c.FrameBits));
    if (uint64_t(run - 1) * period > clocks) run = 1 + clocks / period;
    const uint32_t alike = run - 1;
    if (transmitting) c.TransmitBitCount = uint8_t(c.TransmitBitCount + alike);
    if (receiving) c.ReceiveBitCount = uint8_t(c.ReceiveBitCount + alike);
    clocks -= alike * period;
    AsciBitTime(channel, receiving);
  }
}
