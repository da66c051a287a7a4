#pragma once
// A clock that only moves when told to, with timers on it. Tests advance it by
// hand, so an 1800 ms timeout costs no real time; the headless runner advances
// it from emulated clock cycles (repeatable runs) or from the host's clock.
// Timers fire in the order of their deadlines (ties in the order they were
// started), each with the clock standing at its deadline.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/host_timer.h"

class TVirtualClock : public THostTimerFactory {
 public:
  TVirtualClock() = default;
  ~TVirtualClock() override;
  TVirtualClock(const TVirtualClock&) = delete;
  TVirtualClock& operator=(const TVirtualClock&) = delete;

  // Timers may outlive the clock; they then never fire again.
  std::unique_ptr<THostTimer> createTimer(THostTimer::TMode mode) override;

  // Milliseconds since the clock was made.
  uint64_t Now() const { return NowMs; }
  // Moves the clock on by `ms`, firing every timer that falls due on the way.
  void Advance(uint64_t ms) { AdvanceTo(NowMs + ms); }
  // Moves the clock to `ms`; a time in the past changes nothing.
  void AdvanceTo(uint64_t ms);
  // Deadline of the earliest active timer, or UINT64_MAX when none is active.
  uint64_t NextDeadline() const;

  // The present time as its owner sees it, which may have run ahead of Now()
  // since the last advance: the headless runner moves the clock only between
  // the processor's time slices, yet a timer a program starts in the middle
  // of one must count from that instruction's clock. A timer started outside
  // the clock's own handlers counts from this time (never from before Now());
  // one started by a handler counts from the firing timer's deadline. Without
  // a source every timer counts from Now().
  void SetTimeSource(std::function<uint64_t()> source) { TimeSource = std::move(source); }

 private:
  class TTimer;
  friend class TTimer;

  TTimer* EarliestDue(uint64_t limit) const;
  uint64_t StartTime() const;

  uint64_t NowMs = 0;
  bool Firing = false;  // a handler runs
  std::function<uint64_t()> TimeSource;
  uint64_t NextSequence = 0;
  std::vector<TTimer*> Timers;
};
