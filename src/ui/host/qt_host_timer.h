#pragma once
// The core's millisecond timers on the GUI event loop: each THostTimer is a
// QTimer, so its handler runs between the run timer's slices.

#include "host/host_timer.h"

class TQtHostTimerFactory : public THostTimerFactory {
 public:
  std::unique_ptr<THostTimer> createTimer(THostTimer::TMode mode) override;
};
