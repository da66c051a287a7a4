#include "run_clock.h"

#include <chrono>
#include <utility>

#include "cpu/z180_cpu.h"

namespace {

uint64_t HostMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

}  // namespace

// A timer of the virtual clock that tells the run clock when it starts.
class TRunClock::TTimer : public THostTimer {
 public:
  TTimer(TRunClock& owner, std::unique_ptr<THostTimer> inner) : Owner(owner), Inner(std::move(inner)) {}
  void start(int ms) override {
    Inner->start(ms);
    Owner.TimerStarted();
  }
  void stop() override { Inner->stop(); }
  bool isActive() const override { return Inner->isActive(); }
  int remainingTime() const override { return Inner->remainingTime(); }
  void setHandler(std::function<void()> handler) override { Inner->setHandler(std::move(handler)); }

 private:
  TRunClock& Owner;
  std::unique_ptr<THostTimer> Inner;
};

TRunClock::TRunClock(std::optional<uint64_t> deterministicHz) : Hz(deterministicHz), HostStartMs(HostMs()) {}

std::unique_ptr<THostTimer> TRunClock::createTimer(THostTimer::TMode mode) {
  return std::make_unique<TTimer>(*this, Clock.createTimer(mode));
}

void TRunClock::Follow(TZ180Cpu& cpu) {
  Cpu = &cpu;
  // Read only when a timer starts, never per instruction.
  Clock.SetTimeSource([this] { return NowMs(); });
}

uint64_t TRunClock::NowMs() const {
  if (!Hz) return HostMs() - HostStartMs;
  const uint64_t clocks = Cpu ? Cpu->ClockNow() : 0;
  return uint64_t((unsigned __int128)clocks * 1000 / *Hz);
}

void TRunClock::TimerStarted() {
  // The running slice was told to end at the deadlines known when it began;
  // one that falls due sooner ends it after this step, and the next slice
  // ends at it. (Between slices no Step runs and the request is dropped.)
  if (Cpu && NextDeadlineClock() < Cpu->StopAtClock) Cpu->RequestStop();
}

void TRunClock::Advance() { Clock.AdvanceTo(NowMs()); }

uint64_t TRunClock::NextDeadlineClock() const {
  const uint64_t deadline = Clock.NextDeadline();
  if (!Hz || deadline == UINT64_MAX) return UINT64_MAX;
  // The first clock count whose time (clocks * 1000 / hz, rounded down) has
  // reached the deadline.
  const unsigned __int128 hz = *Hz;
  const unsigned __int128 clocks = ((unsigned __int128)deadline * hz + 999) / 1000;
  return clocks > UINT64_MAX ? UINT64_MAX : uint64_t(clocks);
}
