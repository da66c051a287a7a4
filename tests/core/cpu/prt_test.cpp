// Reload timers, their prescaler and the free-running counter, counted in
// clocks, in every way the clocks can reach them.

#include <gtest/gtest.h>

#include "cpu/peripheral_test_support.h"

using namespace periph;

// Each test runs once for every mode KESTREL_ALL_ADVANCE_MODES registers, so the counts must come
// out alike however Run delivers its clocks.
class PrtTest : public PeripheralTest {};
KESTREL_ALL_ADVANCE_MODES(PrtTest);

// One tick takes 20 clocks, so reload 1000 asks after 20000 clocks and reload 1 after 20. Three
// periods in a row show that each reload restarts the count.
TEST_P(PrtTest, RequestEveryReloadTimesTwentyClocks) {
  const struct {
    uint16_t reload;
    uint32_t period;  // clocks
  } cases[] = {{1000, 20000}, {1, 20}, {2, 40}};
  for (const auto& c : cases) {
    Cpu.Reset();
    // With the prescaler at zero, the first tick falls exactly 20 clocks after the write.
    Cpu.PrescalerCount = 0;
    Cpu.Io.RLDR[0] = Cpu.Io.TMDR[0] = c.reload;
    WriteTcr(Cpu, 0x11);  // TIE0, TDE0
    for (int period = 0; period < 3; ++period) {
      Run(c.period - 1);
      EXPECT_EQ(Cpu.InterruptRequests, 0) << "RLDR0 " << c.reload;
      Run(1);
      EXPECT_EQ(Cpu.InterruptRequests, 1 << IrqPrt0) << "RLDR0 " << c.reload;
      EXPECT_EQ(Cpu.Io.TMDR[0], c.reload);
      // The written 0x11 plus 0x40, the flag raised when the count reached zero.
      EXPECT_EQ(ReadTcr(Cpu), 0x51);
      Cpu.InterruptRequests = 0;
    }
  }
}

// Reload 1000 is back at 1000 after 1000 ticks and at 999 one tick later, with neither a flag nor
// a request.
TEST_P(PrtTest, WithoutTieTheTimerReloadsSilently) {
  Cpu.Io.RLDR[0] = Cpu.Io.TMDR[0] = 1000;
  WriteTcr(Cpu, 0x01);
  Run(20000);
  EXPECT_EQ(Cpu.Io.TMDR[0], 1000);
  Run(20);
  EXPECT_EQ(Cpu.Io.TMDR[0], 999);
  EXPECT_EQ(Cpu.Io.TCR, 0x01);
  EXPECT_EQ(Cpu.InterruptRequests, 0);
}

// 0x33 enables both timers and arms both interrupts. Fifty ticks of 20 clocks end both counts at
// clock 1000.
TEST_P(PrtTest, BothTimersTickInTheSameClock) {
  Cpu.Io.RLDR[0] = Cpu.Io.TMDR[0] = 50;
  Cpu.Io.RLDR[1] = Cpu.Io.TMDR[1] = 50;
  WriteTcr(Cpu, 0x33);
  Run(999);
  EXPECT_EQ(Cpu.InterruptRequests, 0);
  Run(1);
  EXPECT_EQ(Cpu.InterruptRequests, (1 << IrqPrt0) | (1 << IrqPrt1));
  EXPECT_EQ(Cpu.Io.TCR & 0xC0, 0xC0);
}

// Count 0 falls to 0xFFFF on its first tick and reaches zero after 65536 ticks. Reload 0 then
// gives another 65536.
TEST_P(PrtTest, ZeroCountAndZeroReloadMean65536Ticks) {
  Cpu.Io.TMDR[0] = 0;
  Cpu.Io.RLDR[0] = 0;
  WriteTcr(Cpu, 0x11);
  Run(20);
  EXPECT_EQ(Cpu.Io.TMDR[0], 0xFFFF);
  Run(65536 * 20 - 20 - 1);
  EXPECT_EQ(Cpu.InterruptRequests, 0);
  Run(1);
  EXPECT_EQ(Cpu.InterruptRequests, 1 << IrqPrt0);
  EXPECT_EQ(Cpu.Io.TMDR[0], 0);
  Cpu.InterruptRequests = 0;
  Run(65536 * 20 - 1);
  EXPECT_EQ(Cpu.InterruptRequests, 0);
  Run(1);
  EXPECT_EQ(Cpu.InterruptRequests, 1 << IrqPrt0);
}

// Example: count 3, reload 7 and 7007 ticks give 3 ticks to zero, then 1000 periods of 7, then 4
// more ticks, leaving 3.
TEST_P(PrtTest, ManyReloadsWithinOneLongRun) {
  const struct {
    uint16_t count, reload;
    uint32_t ticks;
    uint16_t expected;
  } cases[] = {
      {1, 0, 1 + 2 * 65536 + 5, 0xFFFB},  // reload 0: a full 65536-tick period
      {3, 7, 3 + 7 * 1000 + 4, 3},
      {0, 9, 65536 + 9, 9},  // count 0 wraps through 0xFFFF before its first reload
      {500, 1, 499, 1},      // one tick short of zero: no reload yet
  };
  for (const auto& c : cases) {
    Cpu.PrescalerCount = 0;
    Cpu.InterruptRequests = 0;
    Cpu.Io.TMDR[0] = c.count;
    Cpu.Io.RLDR[0] = c.reload;
    WriteTcr(Cpu, 0x11);
    ReadTcr(Cpu);
    Run(c.ticks * 20);
    EXPECT_EQ(Cpu.Io.TMDR[0], c.expected) << "TMDR0 " << c.count << ", RLDR0 " << c.reload;
    // A request is due once the ticks reach the first zero, which comes after 65536 ticks for
    // count 0.
    EXPECT_EQ(Cpu.InterruptRequests != 0, c.ticks >= (c.count ? c.count : 65536u));
  }
}

// Both timers share one prescaler. The 7 clocks counted under timer 0 hold while neither timer
// runs, so timer 1's first tick needs only 13 more.
TEST_P(PrtTest, PrescalerHoldsWhileBothTimersAreDisabled) {
  Cpu.PrescalerCount = 0;
  Cpu.Io.RLDR[0] = Cpu.Io.TMDR[0] = 5;
  Cpu.Io.RLDR[1] = Cpu.Io.TMDR[1] = 5;
  WriteTcr(Cpu, 0x01);
  Run(7);
  WriteTcr(Cpu, 0x00);
  Run(1000);
  EXPECT_EQ(Cpu.PrescalerCount, 7);
  EXPECT_EQ(Cpu.Io.TMDR[0], 5);
  WriteTcr(Cpu, 0x02);  // timer 1 picks up the shared count
  Run(12);
  EXPECT_EQ(Cpu.Io.TMDR[1], 5);
  Run(1);
  EXPECT_EQ(Cpu.Io.TMDR[1], 4);
  EXPECT_EQ(Cpu.Io.TMDR[0], 5);  // disabled: keeps its count
  EXPECT_EQ(Cpu.PrescalerCount, 0);
}

// From 0xF8, 0xF8 clocks reach 0x00 and 3 more wrap it to 0xFD.
TEST_P(PrtTest, FreeRunningCounterFallsEveryClock) {
  EXPECT_EQ(Cpu.Io.FRC, 0xFF);
  Run(1);
  EXPECT_EQ(Cpu.Io.FRC, 0xFE);
  StepOf(Cpu, 6);  // one instruction of 6 clocks
  EXPECT_EQ(Cpu.Io.FRC, 0xF8);
  Run(0xF8 + 3);
  EXPECT_EQ(Cpu.Io.FRC, 0xFD);  // wrapped
}
