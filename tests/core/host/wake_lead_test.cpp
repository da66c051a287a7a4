#include "host/wake_lead.h"

#include <gtest/gtest.h>

namespace {

TEST(WakeLead, FollowsTheDelayWithinItsLimit) {
  TWakeLead lead(500'000);
  EXPECT_EQ(lead.Lead(), 0);
  for (int n = 0; n < 100; ++n) lead.Observe(70'000);
  EXPECT_NEAR(double(lead.Lead()), 70'000.0, 1'000.0);

  // The delay shrinks: the lead follows it down within a few dozen pauses.
  for (int n = 0; n < 60; ++n) lead.Observe(20'000);
  EXPECT_NEAR(double(lead.Lead()), 20'000.0, 1'000.0);

  // Early ends count as on time, never as a negative lead.
  for (int n = 0; n < 100; ++n) lead.Observe(-300'000);
  EXPECT_GE(lead.Lead(), 0);
  EXPECT_LT(lead.Lead(), 100);

  // One long stall moves it by at most a quarter of the limit; many stalls
  // stop at the limit.
  const int64_t before = lead.Lead();
  lead.Observe(5'000'000'000);
  EXPECT_LE(lead.Lead() - before, 125'000);
  for (int n = 0; n < 200; ++n) lead.Observe(5'000'000'000);
  EXPECT_EQ(lead.Lead(), 500'000);

  TWakeLead none(-5);
  none.Observe(70'000);
  EXPECT_EQ(none.Lead(), 0);
}

}  // namespace
