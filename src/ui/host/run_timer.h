#pragma once
// The timer that paces Run and Slow Run: a repeating timer with QTimer's
// interface, on a Linux timerfd. Qt's timers count whole milliseconds and the
// host wakes a sleeping thread some tens of microseconds after its deadline;
// against Run's 2 ms pause both together cost several percent of its pace.
// The timerfd keeps nanoseconds, and every pause is armed early by the
// wake-up delay learned from the pauses before it (TWakeLead), so a pause
// lasts its interval on average. Where no timerfd can be had, a precise
// QTimer stands in.

#include <QObject>
#include <cstdint>

#include "host/wake_lead.h"

class QSocketNotifier;
class QTimer;

class TRunTimer : public QObject {
  Q_OBJECT

 public:
  explicit TRunTimer(QObject* parent = nullptr);
  ~TRunTimer() override;
  TRunTimer(const TRunTimer&) = delete;
  TRunTimer& operator=(const TRunTimer&) = delete;

  // Milliseconds between one timeout and the next; a running timer keeps its
  // current pause and uses the new interval from the next one on.
  void setInterval(int ms);
  int interval() const { return IntervalMs; }
  // (Re)starts: the first timeout comes one interval from now.
  void start();
  void start(int ms);
  // Starts with a first timeout as soon as the event loop has handled what
  // is waiting, and the interval after that; the interval itself is kept.
  void startImmediately();
  void stop();
  bool isActive() const { return Active; }
  // The lead the next pause is armed with, in nanoseconds.
  int64_t leadNanoseconds() const { return Lead.Lead(); }

 signals:
  void timeout();

 private:
  void Arm();
  void Expired();

  int Fd = -1;
  QSocketNotifier* Notifier = nullptr;
  QTimer* Fallback = nullptr;
  int IntervalMs = 0;
  bool Active = false;
  int64_t ArmedForNs = 0;  // the monotonic time the running pause ends at
  bool Immediate = false;  // armed by startImmediately, not for a pause
  TWakeLead Lead{500'000};
};
