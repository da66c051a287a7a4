#include "host/run_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace {

int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

TRunTimer::TRunTimer(QObject* parent) : QObject(parent) {
  Fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (Fd < 0) {
    Fallback = new QTimer(this);
    Fallback->setTimerType(Qt::PreciseTimer);
    connect(Fallback, &QTimer::timeout, this, &TRunTimer::timeout);
    return;
  }
  Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, this);
  connect(Notifier, &QSocketNotifier::activated, this, [this] { Expired(); });
}

TRunTimer::~TRunTimer() {
  delete Notifier;  // before its descriptor goes
  if (Fd >= 0) close(Fd);
}

void TRunTimer::setInterval(int ms) {
  IntervalMs = ms < 0 ? 0 : ms;
  if (Fallback) Fallback->setInterval(IntervalMs);
}

void TRunTimer::start(int ms) {
  setInterval(ms);
  start();
}

void TRunTimer::start() {
  Active = true;
  if (Fallback) {
    Fallback->start(IntervalMs);
    return;
  }
  Arm();
}

void TRunTimer::startImmediately() {
  Active = true;
  if (Fallback) {
    // Back to the interval from the next start on.
    Fallback->start(0);
    return;
  }
  Immediate = true;
  itimerspec when{};
  when.it_value.tv_nsec = 1;  // relative: an all-zero time would disarm the timer
  timerfd_settime(Fd, 0, &when, nullptr);
}

void TRunTimer::stop() {
  Active = false;
  if (Fallback) {
    Fallback->stop();
    return;
  }
  const itimerspec off{};
  timerfd_settime(Fd, 0, &off, nullptr);
}

void TRunTimer::Arm() {
  Immediate = false;
  const int64_t now = MonotonicNow();
  // At least a nanosecond: an all-zero time would disarm the timer.
  ArmedForNs = now + std::max<int64_t>(int64_t(IntervalMs) * 1'000'000 - Lead.Lead(), 1);
  itimerspec when{};
  when.it_value.tv_sec = time_t(ArmedForNs / 1'000'000'000);
  when.it_value.tv_nsec = long(ArmedForNs % 1'000'000'000);
  timerfd_settime(Fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

void TRunTimer::Expired() {
  uint64_t expirations = 0;
  // Nothing to read: stopped or restarted after the descriptor became ready.
  if (read(Fd, &expirations, sizeof expirations) != ssize_t(sizeof expirations) || !Active) return;
  // How late an immediate start fires says how busy the event loop was, not
  // how the host wakes a sleeper.
  if (!Immediate) Lead.Observe(MonotonicNow() - ArmedForNs);
  Arm();  // repeating, as a QTimer; a handler that stops or restarts it wins
  emit timeout();
}
