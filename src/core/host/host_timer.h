#pragma once
// Millisecond timers the core borrows from its host. The desktop program backs
// them with the event loop's timers, the tests and the headless runner with a
// clock they advance themselves (TVirtualClock). A handler always runs from the
// host's loop, between the processor's time slices, never inside a register
// access, so it may freely start and stop timers (its own included).

#include <functional>
#include <memory>

class THostTimer {
 public:
  enum class TMode { SingleShot, Periodic };

  virtual ~THostTimer() = default;
  // (Re)starts the timer: the handler runs `ms` milliseconds from now, and for
  // a periodic timer every `ms` milliseconds after that. A running timer starts
  // over. Negative intervals count as 0.
  virtual void start(int ms) = 0;
  // No further calls of the handler until the next start; harmless when idle.
  virtual void stop() = 0;
  // True from start until stop, and for a single-shot timer until it fires
  // (it is no longer active while its handler runs).
  virtual bool isActive() const = 0;
  // Milliseconds until the handler runs next (0 when it is due); -1 while
  // not active. A saved machine keeps its timers by it.
  virtual int remainingTime() const = 0;
  virtual void setHandler(std::function<void()> handler) = 0;
};

// Hands out the timers a device needs; devices take it in their constructor.
class THostTimerFactory {
 public:
  virtual ~THostTimerFactory() = default;
  virtual std::unique_ptr<THostTimer> createTimer(THostTimer::TMode mode) = 0;
};
