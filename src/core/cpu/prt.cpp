// The two programmable reload timers behind their shared divide-by-20
// prescaler.

#include "cpu/register_bits.h"
#include "cpu/z180_cpu.h"

namespace {

using namespace bits;

inline uint8_t TdeBit(unsigned timer) { return uint8_t(TcrTde0 << timer); }
inline uint8_t TieBit(unsigned timer) { return uint8_t(TcrTie0 << timer); }
inline uint8_t TifBit(unsigned timer) { return uint8_t(TcrTif0 << timer); }
inline TInterruptSource TimerSource(unsigned timer) { return timer == 0 ? IrqPrt0 : IrqPrt1; }

}  // namespace

// One clock of the prescaler: the reference behaviour that AdvancePrescaler
// must match.
void TZ180Cpu::ClockPrescaler() {
  if (!(Io.TCR & (TdeBit(0) | TdeBit(1)))) return;  // the count holds
  if (++PrescalerCount < Prescale) return;
  PrescalerCount = 0;
  for (unsigned n = 0; n < 2; ++n) {
    if (!(Io.TCR & TdeBit(n))) continue;
    if (--Io.TMDR[n] != 0) continue;
    Io.TMDR[n] = Io.RLDR[n];
    if (Io.TCR & TieBit(n)) {
      Io.TCR |= TifBit(n);
      RequestInterrupt(TimerSource(n));
    }
  }
}

// Many clocks at once: the prescaler by division, each timer by the number of
// ticks. Within one batch a timer that reaches zero several times raises the
// same TIF and request each time, so only whether it reached zero matters.
void TZ180Cpu::AdvancePrescaler(uint32_t clocks) {
  if (!(Io.TCR & (TdeBit(0) | TdeBit(1)))) return;
  const uint64_t total = uint64_t(PrescalerCount) + clocks;
  if (total < Prescale) {
    PrescalerCount = uint8_t(total);
    return;
  }
  // A step is mostly shorter than one prescaler period: spare the division.
  const uint64_t ticks = total < 2 * Prescale ? 1 : total / Prescale;
  PrescalerCount = uint8_t(total - ticks * Prescale);
  for (unsigned n = 0; n < 2; ++n) {
    if (!(Io.TCR & TdeBit(n))) continue;
    const uint32_t count = Io.TMDR[n];
    const uint32_t toZero = count == 0 ? 0x10000 : count;  // 0 wraps through 0xFFFF first
    if (ticks < toZero) {
      Io.TMDR[n] = uint16_t(count - ticks);
      continue;
    }
    const uint32_t reload = Io.RLDR[n];
    const uint32_t period = reload == 0 ? 0x10000 : reload;
    // Fewer than 2^28 ticks fit in a batch of 32-bit clocks: a 32-bit division.
    const uint32_t sinceReload = uint32_t(ticks - toZero) % period;
    Io.TMDR[n] = uint16_t(reload - sinceReload);
    if (Io.TCR & TieBit(n)) {
      Io.TCR |= TifBit(n);
      RequestInterrupt(TimerSource(n));
    }
  }
}
