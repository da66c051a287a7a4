/*
 * Runs each of the core's timers as a precise QTimer and lets the run loop ask when the earliest
 * one is due. Each timer adds itself to the factory's shared TRunning list when built and removes
 * itself when destroyed. start records its due time on the steady clock, and each timeout moves it
 * on by one interval before the handler runs. NextDueNanoseconds takes the minimum over the listed
 * timers, with stopped ones counting as INT64_MAX. The list is held by shared_ptr, so a timer that
 * outlives the factory can still remove itself.
 */
#include "host/qt_host_timer.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace {

int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct TQtHostTimerFactory::TRunning {
  // Raw pointers, valid because each timer erases its entry in its destructor.
  std::vector<const THostTimer*> Timers;  // each a TQtHostTimer
};

namespace {

class TQtHostTimer : public THostTimer {
 public:
  TQtHostTimer(TMode mode, std::shared_ptr<TQtHostTimerFactory::TRunning> running)
      : Running(std::move(running)) {
    Running->Timers.push_back(this);
    Timer.setSingleShot(mode == TMode::SingleShot);
    // The controller's delays are a few milliseconds; a coarse timer could
    // stretch them by 5 %.
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      // For a periodic timer started at T with 5 ms, DueNs is T+5 ms, then T+10 ms after the first
      // timeout. A single-shot timer is inactive by then, so Due reports INT64_MAX.
      DueNs += int64_t(Timer.interval()) * 1'000'000;  // a periodic timer's next
      if (Handler) Handler();
    });
  }
  ~TQtHostTimer() override { std::erase(Running->Timers, this); }
  TQtHostTimer(const TQtHostTimer&) = delete;
  TQtHostTimer& operator=(const TQtHostTimer&) = delete;

  void start(int ms) override {
    // A negative delay becomes 0.
    Timer.start(ms < 0 ? 0 : ms);
    // Reads the interval back from the QTimer, so the clamped value is used.
    DueNs = SteadyNow() + int64_t(Timer.interval()) * 1'000'000;
  }
  void stop() override { Timer.stop(); }
  // A single-shot QTimer is already inactive while its timeout runs.
  bool isActive() const override { return Timer.isActive(); }
  int remainingTime() const override { return Timer.remainingTime(); }
  void setHandler(std::function<void()> handler) override { Handler = std::move(handler); }
  int64_t Due() const { return Timer.isActive() ? DueNs : std::numeric_limits<int64_t>::max(); }

 private:
  std::shared_ptr<TQtHostTimerFactory::TRunning> Running;
  QTimer Timer;
  std::function<void()> Handler;
  int64_t DueNs = 0;
};

}  // namespace

TQtHostTimerFactory::TQtHostTimerFactory() : Running(std::make_shared<TRunning>()) {}
TQtHostTimerFactory::~TQtHostTimerFactory() = default;

std::unique_ptr<THostTimer> TQtHostTimerFactory::createTimer(THostTimer::TMode mode) {
  return std::make_unique<TQtHostTimer>(mode, Running);
}

int64_t TQtHostTimerFactory::NextDueNanoseconds() const {
  int64_t due = std::numeric_limits<int64_t>::max();
  for (const THostTimer* timer : Running->Timers)
    due = std::min(due, static_cast<const TQtHostTimer*>(timer)->Due());
  return due;
}
