/*
 * Implements the virtual clock's timers as objects listed in the clock, which AdvanceTo scans for
 * the earliest due one, fires, and scans again until nothing falls due by the target time. Clock
 * and timer point at each other: a timer removes itself from the list when destroyed, and the
 * clock's destructor cuts every timer loose, leaving it inactive with no clock. Each start takes
 * its base time from StartTime, so a timer started inside a handler counts from the firing
 * deadline.
 */
#include "host/virtual_clock.h"

#include <algorithm>
#include <cstdint>
#include <utility>

class TVirtualClock::TTimer : public THostTimer {
 public:
  // Joining the clock's list is what lets EarliestDue see this timer.
  TTimer(TVirtualClock* clock, TMode mode) : Clock(clock), Mode(mode) { Clock->Timers.push_back(this); }
  ~TTimer() override {
    // A timer cut loose by the clock's destructor has no list left to leave.
    if (Clock) std::erase(Clock->Timers, this);
  }

  void start(int ms) override {
    if (!Clock) return;
    Interval = uint64_t(std::max(ms, 0));
    Active = true;
    // Sequence breaks ties between equal deadlines: two start(0) calls at the same moment get
    // sequences such as 5 and 6 and fire in that order.
    Deadline = Clock->StartTime() + Interval;
    Sequence = Clock->NextSequence++;
  }
  void stop() override { Active = false; }
  bool isActive() const override { return Active; }
  int remainingTime() const override {
    if (!Clock || !Active) return -1;
    const uint64_t now = Clock->StartTime();
    // Clamped to INT32_MAX so the int result cannot overflow; a timer past its deadline but not
    // yet fired reports 0.
    return Deadline <= now ? 0 : int(std::min<uint64_t>(Deadline - now, INT32_MAX));
  }
  void setHandler(std::function<void()> handler) override { Handler = std::move(handler); }

  TVirtualClock* Clock;
  TMode Mode;
  bool Active = false;
  uint64_t Interval = 0;
  uint64_t Deadline = 0;
  uint64_t Sequence = 0;
  std::function<void()> Handler;
};

TVirtualClock::~TVirtualClock() {
  // Later starts on these timers do nothing and remainingTime gives -1.
  for (TTimer* timer : Timers) {
    timer->Clock = nullptr;
    timer->Active = false;
  }
}

std::unique_ptr<THostTimer> TVirtualClock::createTimer(THostTimer::TMode mode) {
  return std::make_unique<TTimer>(this, mode);
}

TVirtualClock::TTimer* TVirtualClock::EarliestDue(uint64_t limit) const {
  TTimer* best = nullptr;
  for (TTimer* t : Timers) {
    // Only active timers due by `limit` compete; at equal deadlines the lower sequence wins.
    if (!t->Active || t->Deadline > limit) continue;
    if (!best || t->Deadline < best->Deadline ||
        (t->Deadline == best->Deadline && t->Sequence < best->Sequence))
      best = t;
  }
  return best;
}

uint64_t TVirtualClock::StartTime() const {
  // While a handler runs, NowMs already stands at the firing deadline and the time source is not
  // asked; otherwise the max keeps a start from counting before Now().
  if (Firing || !TimeSource) return NowMs;
  return std::max(NowMs, TimeSource());
}

uint64_t TVirtualClock::NextDeadline() const {
  const TTimer* t = EarliestDue(UINT64_MAX);
  return t ? t->Deadline : UINT64_MAX;
}

void TVirtualClock::AdvanceTo(uint64_t ms) {
  while (TTimer* timer = EarliestDue(ms)) {
    // The handler sees the clock at its own deadline; the max keeps the clock from going back.
    NowMs = std::max(NowMs, timer->Deadline);
    if (timer->Mode == THostTimer::TMode::SingleShot) {
      timer->Active = false;
    } else {
      // A periodic timer comes round again one interval on; at least 1 ms so
      // that a zero interval cannot hold the clock still.
      timer->Deadline += std::max<uint64_t>(timer->Interval, 1);
      // A fresh sequence puts it after the timers already waiting at its new deadline. Interval
      // 100, deadline 100, AdvanceTo(350): it fires at 100, 200 and 300, one loop pass each, and
      // waits at 400.
      timer->Sequence = NextSequence++;
    }
    // The handler may stop, restart or destroy its own timer: run a copy.
    const std::function<void()> handler = timer->Handler;
    // A timer without a handler is still advanced or deactivated above.
    if (!handler) continue;
    struct TFiringScope {
      bool& Flag;
      explicit TFiringScope(bool& flag) : Flag(flag) { Flag = true; }
      ~TFiringScope() { Flag = false; }
    } firing(Firing);
    handler();
  }
  // When `ms` lies in the past, NowMs stays where it was.
  NowMs = std::max(NowMs, ms);
}
