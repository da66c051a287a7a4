#pragma once
// The clock of the floppy controller's millisecond timers in kestrel-run:
// emulated time at a fixed rate of clock cycles per second (a repeatable
// run), or host time. It moves between the processor's time slices, yet a
// timer the program starts during a slice counts from the clock of that very
// instruction, and, on emulated time, ends the slice when it falls due
// before the slice would end.

#include <cstdint>
#include <memory>
#include <optional>

#include "host/virtual_clock.h"

class TZ180Cpu;

class TRunClock : public THostTimerFactory {
 public:
  // Emulated time at `deterministicHz` clock cycles per second; host time
  // (since now) without.
  explicit TRunClock(std::optional<uint64_t> deterministicHz);

  std::unique_ptr<THostTimer> createTimer(THostTimer::TMode mode) override;

  // The processor whose clock count a timer started during a slice reads,
  // and whose slice it ends.
  void Follow(TZ180Cpu& cpu);

  // Brings the clock up to now, firing the timers due: the processor's
  // total of clock cycles when deterministic, else the host's time.
  void Advance();

  // The total of clock cycles at which the next timer falls due when the
  // timers run on emulated time; UINT64_MAX otherwise or with none running.
  uint64_t NextDeadlineClock() const;

 private:
  class TTimer;

  uint64_t NowMs() const;
  void TimerStarted();

  std::optional<uint64_t> Hz;
  TVirtualClock Clock;
  uint64_t HostStartMs;
  TZ180Cpu* Cpu = nullptr;
};
