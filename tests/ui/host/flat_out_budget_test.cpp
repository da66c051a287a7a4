// The flat-out tick's arithmetic against a simulated processor of a known
// speed: the share left by the rest of the program, the Step calls' size
// and the tick's end, a host timer coming due, a preempted call.

#include "host/flat_out_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

constexpr int64_t kMs = 1'000'000;

// A processor that takes NsPerStep for every step, on a clock of its own.
struct TSimulatedRun {
  TFlatOutBudget Budget;
  double NsPerStep;
  int64_t Now = 1'000 * kMs;
  // How long the Step call of a given index (within the tick) takes per
  // step, when it differs from NsPerStep.
  std::function<double(uint32_t)> SlowCall;

  struct TTick {
    uint64_t Steps = 0;
    uint32_t Calls = 0;
    int64_t Start = 0, End = 0, Deadline = 0;
  };
  TTick Tick(int64_t hostTimerDue = TFlatOutBudget::NoDeadline) {
    TTick tick;
    tick.Start = Now;
    Budget.BeginTick(Now);
    tick.Deadline = Budget.Deadline();
    while (const uint32_t steps = Budget.NextSlice(Now, hostTimerDue)) {
      const double perStep = SlowCall ? SlowCall(tick.Calls) : NsPerStep;
      Now += int64_t(double(steps) * perStep);
      Budget.SliceDone(steps, Now);
      tick.Steps += steps;
      ++tick.Calls;
      EXPECT_LT(tick.Calls, 10'000u) << "the tick never ends";
      if (tick.Calls >= 10'000) break;
    }
    Budget.EndTick(Now);
    tick.End = Now;
    return tick;
  }
  explicit TSimulatedRun(double nsPerStep) : NsPerStep(nsPerStep) {}
};

TEST(FlatOutBudget, ProcessorGetsWhatTheRestOfTheProgramLeavesOfTheTick) {
  TSimulatedRun run(5.0);  // 200 million steps a second
  const int64_t period = TFlatOutBudget::DefaultTickNs;
  // The first tick has no previous one to count against.
  const TSimulatedRun::TTick first = run.Tick();
  EXPECT_EQ(first.Deadline - first.Start, period);

  struct TCase {
    int64_t Others;  // the event loop's time between two ticks
    int64_t Budget;
  };
  const TCase cases[] = {
      {0, period},
      {kMs / 10, period - kMs / 10},
      {3 * kMs, period - 3 * kMs},
      {period - kMs / 2, TFlatOutBudget::MinBudgetNs},  // never less than the least share
      {5 * period, TFlatOutBudget::MinBudgetNs},        // Run stopped for a while, a dialog
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Others);
    run.Now += c.Others;
    const TSimulatedRun::TTick tick = run.Tick();
    EXPECT_EQ(tick.Deadline - tick.Start, c.Budget);
    // The tick ends on time: never before its deadline, and late by less
    // than a small Step call.
    EXPECT_GE(tick.End, tick.Deadline);
    EXPECT_LE(tick.End - tick.Deadline, int64_t(TFlatOutBudget::MinSlice * run.NsPerStep) + 1);
  }
}

TEST(FlatOutBudget, StepCallsFollowTheProcessorsSpeedWithinBounds) {
  struct TCase {
    double NsPerStep;
    uint32_t Slice;  // once the speed is known
  };
  const TCase cases[] = {
      {5.0, uint32_t(TFlatOutBudget::SliceTargetNs / 5)},
      {50.0, uint32_t(TFlatOutBudget::SliceTargetNs / 50)},
      {2'000.0, TFlatOutBudget::MinSlice},  // a debugger's slow loop: still worth a clock read
      {0.01, TFlatOutBudget::MaxSlice},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.NsPerStep);
    TSimulatedRun run(c.NsPerStep);
    EXPECT_EQ(run.Budget.SliceSteps(), TFlatOutBudget::FirstSlice);
    run.Tick();
    const TSimulatedRun::TTick tick = run.Tick();
    EXPECT_NEAR(double(run.Budget.SliceSteps()), double(c.Slice), double(c.Slice) / 100 + 1);
    // The clock is read once a call: as often as the calls' target size
    // asks, a few more where the tick's end cuts the last one short.
    if (c.Slice > TFlatOutBudget::MinSlice && c.Slice < TFlatOutBudget::MaxSlice) {
      const int64_t calls = TFlatOutBudget::DefaultTickNs / TFlatOutBudget::SliceTargetNs;
      EXPECT_GE(int64_t(tick.Calls), calls);
      EXPECT_LE(int64_t(tick.Calls), calls + 3);
      EXPECT_NEAR(double(tick.Steps), double(TFlatOutBudget::DefaultTickNs) / c.NsPerStep,
                  double(TFlatOutBudget::MinSlice));
    }
  }
}

TEST(FlatOutBudget, HostTimerDueEndsTheTickButTheMachineAlwaysMovesOn) {
  TSimulatedRun run(5.0);
  run.Tick();
  // Due in 2 ms: the tick ends there rather than at its deadline.
  const TSimulatedRun::TTick early = run.Tick(run.Now + 2 * kMs);
  EXPECT_GE(early.End, early.Start + 2 * kMs);
  EXPECT_LT(early.End, early.Start + 2 * kMs + TFlatOutBudget::SliceTargetNs);
  // Already due (its handler waits for the event loop): one call, a short one.
  const TSimulatedRun::TTick due = run.Tick(run.Now - kMs);
  EXPECT_EQ(due.Calls, 1u);
  EXPECT_EQ(due.Steps, TFlatOutBudget::MinSlice);
}

TEST(FlatOutBudget, OnePreemptedCallDoesNotCollapseTheNext) {
  TSimulatedRun run(5.0);
  run.Tick();
  run.Tick();
  const uint32_t settled = run.Budget.SliceSteps();
  // The host took the thread away during the tick's first call: 40 times
  // as long for the same steps.
  run.SlowCall = [](uint32_t call) { return call == 0 ? 200.0 : 5.0; };
  run.Budget.BeginTick(run.Now);
  const uint32_t steps = run.Budget.NextSlice(run.Now);
  run.Now += int64_t(steps * 200.0);
  run.Budget.SliceDone(steps, run.Now);
  EXPECT_GT(run.Budget.SliceSteps(), settled / 25);
  // A few calls at the real speed and the size is back.
  run.SlowCall = nullptr;
  run.Now += kMs;
  run.Tick();
  EXPECT_NEAR(double(run.Budget.SliceSteps()), double(settled), double(settled) / 50);
}

}  // namespace
