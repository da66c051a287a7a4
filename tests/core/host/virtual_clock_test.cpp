// The virtual clock fires timers in deadline order and survives handlers that
// restart, stop or destroy timers.

#include "host/virtual_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TMode = THostTimer::TMode;

TEST(VirtualClock, FiresSingleShotTimersInDeadlineOrderAtTheirDeadlines) {
  TVirtualClock clock;
  std::string log;
  auto a = clock.createTimer(TMode::SingleShot);
  auto b = clock.createTimer(TMode::SingleShot);
  auto c = clock.createTimer(TMode::SingleShot);
  a->setHandler([&] { log.append(1, 'a').append(std::to_string(clock.Now())).append(1, ' '); });
  b->setHandler([&] { log.append(1, 'b').append(std::to_string(clock.Now())).append(1, ' '); });
  c->setHandler([&] { log.append(1, 'c').append(std::to_string(clock.Now())).append(1, ' '); });
  a->start(30);
  b->start(10);
  c->start(10);  // same deadline as b, started later: fires after it
  EXPECT_EQ(clock.NextDeadline(), 10u);
  clock.Advance(9);
  EXPECT_EQ(log, "");
  clock.Advance(100);
  EXPECT_EQ(log, "b10 c10 a30 ");
  EXPECT_EQ(clock.Now(), 109u);
  EXPECT_FALSE(a->isActive());
  EXPECT_EQ(clock.NextDeadline(), UINT64_MAX);
}

TEST(VirtualClock, PeriodicTimerRepeatsUntilStopped) {
  TVirtualClock clock;
  int fired = 0;
  auto t = clock.createTimer(TMode::Periodic);
  t->setHandler([&] {
    if (++fired == 3) t->stop();
  });
  t->start(5);
  clock.Advance(12);
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(t->isActive());
  clock.Advance(100);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(t->isActive());
}

TEST(VirtualClock, RestartPushesTheDeadlineAndStopCancels) {
  TVirtualClock clock;
  int fired = 0;
  auto t = clock.createTimer(TMode::SingleShot);
  t->setHandler([&] { ++fired; });
  t->start(10);
  clock.Advance(8);
  t->start(10);  // from now: due at 18
  clock.Advance(9);
  EXPECT_EQ(fired, 0);
  clock.Advance(1);
  EXPECT_EQ(fired, 1);
  t->start(5);
  t->stop();
  clock.Advance(50);
  EXPECT_EQ(fired, 1);
}

TEST(VirtualClock, HandlerMayRestartItselfOrDestroyAnotherTimer) {
  TVirtualClock clock;
  std::string log;
  auto victim = clock.createTimer(TMode::SingleShot);
  victim->setHandler([&] { log += "victim "; });
  victim->start(20);
  auto t = clock.createTimer(TMode::SingleShot);
  int rounds = 0;
  t->setHandler([&] {
    log.append(1, 't').append(std::to_string(clock.Now())).append(1, ' ');
    if (++rounds == 1) t->start(600);  // a handler chaining a second delay
    victim.reset();
  });
  t->start(10);
  clock.Advance(1000);
  EXPECT_EQ(log, "t10 t610 ");
}

// The runner advances the clock only between time slices; a timer started in
// the middle of one counts from the time source, a handler's from its deadline.
TEST(VirtualClock, TimersStartFromTheTimeSourceOutsideHandlers) {
  TVirtualClock clock;
  uint64_t present = 0;
  clock.SetTimeSource([&] { return present; });
  std::string log;
  auto chained = clock.createTimer(TMode::SingleShot);
  chained->setHandler([&] { log.append("c").append(std::to_string(clock.Now())).append(1, ' '); });
  auto t = clock.createTimer(TMode::SingleShot);
  t->setHandler([&] {
    log.append("t").append(std::to_string(clock.Now())).append(1, ' ');
    chained->start(600);
  });
  clock.AdvanceTo(100);
  present = 237;  // the slice has run on since the last advance
  t->start(1800);
  EXPECT_EQ(clock.NextDeadline(), 2037u);
  clock.AdvanceTo(2036);
  EXPECT_EQ(log, "");
  present = 5000;  // far ahead: the handler's own start still counts from 2037
  clock.AdvanceTo(10000);
  EXPECT_EQ(log, "t2037 c2637 ");
  present = 1;  // a source behind the clock never moves a start back
  auto late = clock.createTimer(TMode::SingleShot);
  late->start(5);
  EXPECT_EQ(clock.NextDeadline(), 10005u);
}

TEST(VirtualClock, TimerOutlivingItsClockStaysQuiet) {
  std::unique_ptr<THostTimer> t;
  {
    TVirtualClock clock;
    t = clock.createTimer(TMode::SingleShot);
    t->start(10);
  }
  EXPECT_FALSE(t->isActive());
  t->start(5);
  t->stop();
}

}  // namespace
