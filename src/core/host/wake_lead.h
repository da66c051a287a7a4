#pragma once
// How much earlier than asked a short pause must be armed so that it ends on
// time on average. A sleeping thread wakes some tens of microseconds after its
// deadline (the kernel's wake-up path, then the event loop's turn); against
// Run's 2 ms pause that alone costs a few percent of its pace. The delay is
// learned from the pauses themselves: each one reports how late it ended
// against the deadline it was armed for, and the lead follows a running
// average of those reports.

#include <algorithm>
#include <cstdint>

class TWakeLead {
 public:
  // The lead never exceeds `limitNs`, whatever the reports say.
  explicit TWakeLead(int64_t limitNs) : LimitNs(std::max<int64_t>(limitNs, 0)) {}

  // Nanoseconds to arm the next pause early.
  int64_t Lead() const { return std::min(AverageNs, LimitNs); }

  // One pause ended `lateNs` after the deadline it was armed for (negative:
  // early). A single long stall (a window being dragged, a swap) counts no
  // more than twice the limit, so it cannot pull the pauses short for long.
  void Observe(int64_t lateNs) {
    const int64_t late = std::clamp<int64_t>(lateNs, 0, 2 * LimitNs);
    AverageNs += (late - AverageNs) / kWeight;
  }

 private:
  static constexpr int64_t kWeight = 8;  // about the last eight pauses
  int64_t LimitNs;
  int64_t AverageNs = 0;
};
