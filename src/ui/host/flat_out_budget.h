#pragma once
// How "Run ohne Bremse" shares Run's thread (the GUI thread) between the
// processor and everything else. Each tick the terminal, the windows and the
// event loop have their turn first; the processor gets what is left of the
// tick period, run as Step calls of a few hundred microseconds each so the
// clock is looked at often enough to end the tick on time and seldom enough
// to cost nothing. The size of a call follows the speed the last calls ran at.
//
// A tick also ends when one of the host's millisecond timers (the floppy
// controller's) comes due, so they keep to host time: a program waiting for
// a sector does not wait out the whole tick as well.
//
// Qt-free arithmetic on nanosecond times of one steady clock; the caller
// reads the clock and runs the steps:
//
//   budget.BeginTick(now);
//   while (uint32_t steps = budget.NextSlice(now, hostTimerDue)) {
//     cpu.Step(steps);
//     budget.SliceDone(steps, now);
//   }
//   budget.EndTick(now);

#include <cstdint>
#include <limits>

class TFlatOutBudget {
 public:
  static constexpr int64_t NoDeadline = std::numeric_limits<int64_t>::max();
  static constexpr int64_t DefaultTickNs = 10'000'000;  // keys answered well within a terminal refresh
  static constexpr int64_t SliceTargetNs = 250'000;     // one Step call
  // The processor's least share of a tick, when the rest of the program took
  // the whole period or more: the machine still moves on.
  static constexpr int64_t MinBudgetNs = 1'000'000;
  static constexpr uint32_t MinSlice = 500;
  static constexpr uint32_t MaxSlice = 8'000'000;
  static constexpr uint32_t FirstSlice = 35'000;  // before any speed is known

  explicit TFlatOutBudget(int64_t tickNs = DefaultTickNs) { SetTickPeriod(tickNs); }

  // The period of a tick; the processor's share takes effect at the next tick.
  void SetTickPeriod(int64_t tickNs);
  int64_t TickPeriod() const { return TickNs; }

  // A tick starts at `now`: the time since the last one ended went to the
  // rest of the program, the processor may run until Deadline().
  void BeginTick(int64_t now);
  // Steps for the next Step call; 0 when the tick is over (its budget used,
  // or a host timer due at `hostTimerDue` or earlier). The first call of a
  // tick always gives a slice, so the machine moves on every tick.
  uint32_t NextSlice(int64_t now, int64_t hostTimerDue = NoDeadline);
  // The Step call NextSlice gave `steps` for ended at `now`.
  void SliceDone(uint32_t steps, int64_t now);
  void EndTick(int64_t now);

  int64_t Deadline() const { return DeadlineNs; }
  // The size the next slice has with time enough left in the tick.
  uint32_t SliceSteps() const { return Slice; }
  // Step calls made in the running (or last) tick.
  uint32_t SlicesThisTick() const { return SliceCount; }

 private:
  int64_t TickNs = DefaultTickNs;
  int64_t DeadlineNs = 0;
  int64_t LastTickEnd = -1;  // none yet
  int64_t SliceStart = 0;    // when the running Step call began
  uint32_t Slice = FirstSlice;
  uint32_t SliceCount = 0;
  double NsPerStep = 0;  // 0: not measured yet
};
