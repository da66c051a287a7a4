// Advancing the on-chip peripherals by the clocks of one step.

#include <algorithm>
#include <cstdint>

#include "cpu/register_bits.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace bits;

// Nothing but the clock count moves in an active channel for `clocks` clocks:
// no hand-over is due and no bit time falls among them. A hand-over needs an
// empty TSR or a full RSR, which a busy channel mostly has not.
inline bool AsciQuiet(const TAsciChannel& c, uint8_t stat, uint32_t clocks) {
  if (uint64_t(c.ClockCount) + clocks >= c.BitClocks) return false;
  if (!(c.TsrEmpty | c.RsrFull)) return true;
  return !((!(stat & StatTdre) && c.TsrEmpty) || (!(stat & StatRdrf) && c.RsrFull));
}

}  // namespace

// One emulated clock of every on-chip peripheral, in the order of the chip:
// free-running counter, serial channel 0, serial channel 1, timer prescaler.
// This is the plain reference that the batched advance must match.
void TZ180Cpu::ClockPeripheralsOnce() {
  Io.FRC = uint8_t(Io.FRC - 1);
  ClockAsci(0);
  ClockAsci(1);
  ClockPrescaler();
}

// The peripherals never act on each other within a step (each touches only its
// own registers and its own request bits, and only channel 0 reaches the
// terminal), so each one takes the whole batch of clocks on its own. Almost
// every step only counts: channels idle or between two bit times, a prescaler
// short of its next tick or ticking timers that stay above zero. That is
// settled here; a batch with anything more goes to AdvancePeripheralEvents.
void TZ180Cpu::AdvancePeripherals(uint32_t clocks) {
  const uint8_t active0 = Io.CNTLA[0] & CntlaTeRe;
  const uint8_t active1 = Io.CNTLA[1] & CntlaTeRe;
  const uint8_t tde = Io.TCR & (TcrTde0 | TcrTde1);
  if (!(active0 | active1 | tde | PeripheralReference)) {
    Io.FRC = uint8_t(Io.FRC - clocks);
    return;
  }
  if (PeripheralReference || (active0 && !AsciQuiet(Asci[0], Io.STAT[0], clocks)) ||
      (active1 && !AsciQuiet(Asci[1], Io.STAT[1], clocks)))
    return AdvancePeripheralEvents(clocks);
  if (tde) {
    const uint64_t total = uint64_t(PrescalerCount) + clocks;
    if (total < Prescale) {
      PrescalerCount = uint8_t(total);
    } else {
      // One tick that brings no timer to zero is still only counting.
      if (total >= 2 * Prescale || ((tde & TcrTde0) && Io.TMDR[0] <= 1) ||
          ((tde & TcrTde1) && Io.TMDR[1] <= 1))
        return AdvancePeripheralEvents(clocks);
      PrescalerCount = uint8_t(total - Prescale);
      Io.TMDR[0] = uint16_t(Io.TMDR[0] - (tde & TcrTde0));
      Io.TMDR[1] = uint16_t(Io.TMDR[1] - (tde >> 1));
    }
  }
  Io.FRC = uint8_t(Io.FRC - clocks);
  if (active0) Asci[0].ClockCount += clocks;
  if (active1) Asci[1].ClockCount += clocks;
}

// A batch in which something happens somewhere, each peripheral on its own.
void TZ180Cpu::AdvancePeripheralEvents(uint32_t clocks) {
  if (PeripheralReference) {
    for (; clocks != 0; --clocks) ClockPeripheralsOnce();
    return;
  }
  Io.FRC = uint8_t(Io.FRC - clocks);
  for (unsigned n = 0; n < 2; ++n) {
    if (!(Io.CNTLA[n] & CntlaTeRe)) continue;  // TE and RE clear: the channel stands still
    if (AsciQuiet(Asci[n], Io.STAT[n], clocks))
      Asci[n].ClockCount += clocks;
    else
      AdvanceAsci(n, clocks);
  }
  AdvancePrescaler(clocks);
}

[[gnu::noinline]] void TZ180Cpu::PayPendingClocks() {
  if (PendingClocks != 0) {
    AdvancePeripherals(PendingClocks);
    TotalClocks += PendingClocks;
    PendingClocks = 0;
  }
}

// Kept out of the step loop: it runs rarely and the loop stays small.
[[gnu::noinline]] void TZ180Cpu::FlushPeripherals() {
  PayPendingClocks();
  UpdateHorizon();
}

void TZ180Cpu::UpdateHorizon() {
  RequestHorizon = ClocksToFirstRequest();
  StepHorizon = NeedsFullStep() ? 0 : RequestHorizon;
}

// The most clocks paid in one batch, whatever the horizon.
constexpr uint32_t kLongestBatch = 1u << 30;

// How many clocks from now may pass before a peripheral could raise an
// interrupt request that the processor could take. Requests come only at a serial bit time with RIE or TIE
// set, and when an interrupting timer reaches zero; everything else the
// peripherals do waits until somebody looks. A lower bound is enough. The
// stop requests bring the horizon nearer: a pending request at once, a clock
// limit when it is reached, and with TransmitOnTime the completion of the
// character channel 0 is sending.
uint32_t TZ180Cpu::ClocksToFirstRequest() const {
  // The reference pays every step at once.
  if (PeripheralReference || StopRequested) return 0;
  uint32_t horizon = UINT32_MAX;
  if (StopAtClock != UINT64_MAX) {
    if (TotalClocks >= StopAtClock) return 0;
    horizon = uint32_t(std::min<uint64_t>(StopAtClock - TotalClocks, UINT32_MAX));
  }
  if (TransmitOnTime) horizon = std::min(horizon, TransmitHorizon(0));
  // With IFF1 clear no request can be taken, so none needs to be seen on
  // time: EI and RETN bring the horizon down when they set IFF1, and every
  // read of an on-chip register catches up first.
  if (!IFF1) return std::min(horizon, kLongestBatch);
  for (unsigned n = 0; n < 2; ++n) {
    if (!(Io.CNTLA[n] & CntlaTeRe) || !(Io.STAT[n] & StatRieTie)) continue;
    const TAsciChannel& c = Asci[n];
    // The clock count passes the bit clocks at the next bit time.
    horizon = std::min(horizon, c.ClockCount < c.BitClocks ? c.BitClocks - c.ClockCount : 1u);
  }
  const uint8_t tde = Io.TCR & (TcrTde0 | TcrTde1);
  if (tde) {
    const uint32_t firstTick = Prescale - std::min<uint32_t>(PrescalerCount, Prescale - 1);
    for (unsigned n = 0; n < 2; ++n) {
      const bool interrupting = (tde & (TcrTde0 << n)) && (Io.TCR & (TcrTie0 << n));
      if (!interrupting) continue;
      const uint32_t ticks = Io.TMDR[n] ? Io.TMDR[n] : 0x10000u;  // 0 wraps through 65536 ticks
      horizon = std::min(horizon, firstTick + (ticks - 1) * Prescale);
    }
  }
  // Bounded, so that the clocks owed plus one step's can never wrap.
  return std::min(horizon, kLongestBatch);
}
