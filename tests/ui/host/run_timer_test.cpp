#include "host/run_timer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// Runs the event loop until `done` holds or `ms` pass.
template <typename F>
void RunUntil(F done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

TEST(RunTimer, RepeatsUntilStoppedAndRestartsFromNow) {
  TRunTimer timer;
  int fired = 0;
  QObject::connect(&timer, &TRunTimer::timeout, [&] { ++fired; });
  EXPECT_FALSE(timer.isActive());

  timer.start(2);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 2);
  RunUntil([&] { return fired >= 20; }, 5000);
  EXPECT_GE(fired, 20);
  // Every pause reported its wake-up delay: the lead is learned, and bounded.
  EXPECT_GE(timer.leadNanoseconds(), 0);
  EXPECT_LE(timer.leadNanoseconds(), 500'000);

  timer.stop();
  EXPECT_FALSE(timer.isActive());
  const int stoppedAt = fired;
  RunUntil([] { return false; }, 30);
  EXPECT_EQ(fired, stoppedAt);

  // Stopped and started again from inside its own timeout, as Run does
  // around every slice: it goes on.
  QObject::connect(&timer, &TRunTimer::timeout, [&] {
    timer.stop();
    timer.start();
  });
  timer.start(1);
  RunUntil([&] { return fired >= stoppedAt + 10; }, 5000);
  EXPECT_GE(fired, stoppedAt + 10);
  timer.stop();
}

TEST(RunTimer, LongIntervalWaitsItsTime) {
  TRunTimer timer;
  QElapsedTimer clock;
  int fired = 0;
  qint64 firedAfterMs = 0;
  QObject::connect(&timer, &TRunTimer::timeout, [&] {
    if (++fired == 1) firedAfterMs = clock.elapsed();
  });
  timer.setInterval(200);
  clock.start();
  timer.start();
  RunUntil([&] { return fired > 0; }, 5000);
  timer.stop();
  EXPECT_EQ(fired, 1);
  // A new timer has learned no lead yet: never early.
  EXPECT_GE(firedAfterMs, 199);
}

}  // namespace
