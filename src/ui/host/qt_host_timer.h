#pragma once
// The core's millisecond timers on the GUI event loop: each THostTimer is a
// QTimer, so its handler runs between the run timer's slices.

#include <cstdint>
#include <memory>

#include "host/host_timer.h"

class TQtHostTimerFactory : public THostTimerFactory {
 public:
  TQtHostTimerFactory();
  ~TQtHostTimerFactory() override;

  std::unique_ptr<THostTimer> createTimer(THostTimer::TMode mode) override;
  // When the earliest running timer made here is due, in nanoseconds of
  // std::chrono::steady_clock; INT64_MAX while none runs. Run without a
  // brake ends its tick then, so the timers keep to host time.
  int64_t NextDueNanoseconds() const;

  struct TRunning;  // the timers alive, shared with them

 private:
  std::shared_ptr<TRunning> Running;
};
