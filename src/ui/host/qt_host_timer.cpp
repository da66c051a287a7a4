#include "host/qt_host_timer.h"

#include <QTimer>

namespace {

class TQtHostTimer : public THostTimer {
 public:
  explicit TQtHostTimer(TMode mode) {
    Timer.setSingleShot(mode == TMode::SingleShot);
    // The controller's delays are a few milliseconds; a coarse timer could
    // stretch them by 5 %.
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      if (Handler) Handler();
    });
  }
  void start(int ms) override { Timer.start(ms < 0 ? 0 : ms); }
  void stop() override { Timer.stop(); }
  // A single-shot QTimer is already inactive while its timeout runs.
  bool isActive() const override { return Timer.isActive(); }
  void setHandler(std::function<void()> handler) override { Handler = std::move(handler); }

 private:
  QTimer Timer;
  std::function<void()> Handler;
};

}  // namespace

std::unique_ptr<THostTimer> TQtHostTimerFactory::createTimer(THostTimer::TMode mode) {
  return std::make_unique<TQtHostTimer>(mode);
}
