#include "host/flat_out_budget.h"

#include <algorithm>

void TFlatOutBudget::SetTickPeriod(int64_t tickNs) { TickNs = std::max(tickNs, MinBudgetNs); }

void TFlatOutBudget::BeginTick(int64_t now) {
  // What the rest of the program took since the last tick comes off this
  // one; after a pause longer than a tick (Run just started, a modal
  // dialog) the processor starts with its least share.
  const int64_t others = LastTickEnd < 0 ? 0 : std::max<int64_t>(now - LastTickEnd, 0);
  DeadlineNs = now + std::clamp(TickNs - others, MinBudgetNs, TickNs);
  SliceCount = 0;
}

uint32_t TFlatOutBudget::NextSlice(int64_t now, int64_t hostTimerDue) {
  const int64_t end = std::min(DeadlineNs, hostTimerDue);
  if (SliceCount > 0 && now >= end) return 0;
  uint32_t steps = Slice;
  // The last slice of a tick is cut to the time left, so the tick ends on time.
  if (NsPerStep > 0) {
    const double left = double(std::max<int64_t>(end - now, 0)) / NsPerStep;
    if (left < double(steps)) steps = std::max(MinSlice, uint32_t(left));
  }
  SliceStart = now;
  ++SliceCount;
  return steps;
}

void TFlatOutBudget::SliceDone(uint32_t steps, int64_t now) {
  const int64_t elapsed = now - SliceStart;
  // Too short to time well: the clock's own granularity would dominate.
  if (steps < MinSlice || elapsed <= 0) return;
  const double measured = double(elapsed) / double(steps);
  // Half the old figure: a slice the host preempted once does not halve
  // the next one's size on its own.
  NsPerStep = NsPerStep > 0 ? (NsPerStep + measured) / 2 : measured;
  const double target = double(SliceTargetNs) / NsPerStep;
  Slice = uint32_t(std::clamp(target, double(MinSlice), double(MaxSlice)));
}

void TFlatOutBudget::EndTick(int64_t now) { LastTickEnd = now; }
