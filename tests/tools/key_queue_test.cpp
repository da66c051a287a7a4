// The runner's key queue reads its input only when it runs low and never
// holds more than its read-ahead, however much input there is.

#include "key_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>

namespace {

// /dev/zero never ends and gives only zero bytes, so the queue can stay bounded only through
// kReadAhead and kLowWater, never by reaching the end of its input.
TEST(KeyQueue, EndlessInputIsReadOnlyWhenTheQueueRunsLow) {
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zero, 0);
  TKeyQueue keys(zero);
  EXPECT_TRUE(keys.WantsRefill());
  keys.Refill();
  EXPECT_EQ(keys.Waiting(), TKeyQueue::kReadAhead);
  // While more than kLowWater keys wait, no refill is wanted; the single take after the loop drops
  // the count to kLowWater minus one and turns WantsRefill on.
  while (keys.Waiting() > TKeyQueue::kLowWater) {
    EXPECT_FALSE(keys.WantsRefill());
    keys.TakeKey();
  }
  EXPECT_FALSE(keys.WantsRefill());
  keys.TakeKey();
  EXPECT_TRUE(keys.WantsRefill());

  // Taken in uneven gulps for a long while: the memory held stays flat.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    // Up to 1499 takes per round, cut short when the queue is empty, so refills happen at uneven
    // points and must still leave at least kLowWater keys waiting.
    for (uint32_t n = rng() % 1500; n != 0 && keys.KeyWaiting(); --n) ASSERT_EQ(keys.TakeKey(), 0);
    if (keys.WantsRefill()) keys.Refill();
    ASSERT_LE(keys.HeldBytes(), TKeyQueue::kReadAhead);
    ASSERT_GE(keys.Waiting(), TKeyQueue::kLowWater);
  }
  EXPECT_FALSE(keys.Exhausted());
  close(zero);
}

TEST(KeyQueue, LargeFileComesWholeAndInOrderThroughTheReadAhead) {
  std::string content(300'000, '\0');
  // Each byte depends on its index, so a lost, doubled or reordered block makes the final
  // comparison fail.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 31 + (i >> 9));
  const int fd = memfd_create("keys", MFD_CLOEXEC);
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  lseek(fd, 0, SEEK_SET);

  TKeyQueue keys(fd);
  std::string taken;
  while (!keys.Exhausted()) {
    // Refill is called only when the queue asks for it, so 300,000 bytes must pass through the
    // read-ahead in many pieces.
    if (keys.WantsRefill()) keys.Refill();
    ASSERT_LE(keys.HeldBytes(), TKeyQueue::kReadAhead);
    for (int n = 0; n < 700 && keys.KeyWaiting(); ++n) taken.push_back(char(keys.TakeKey()));
  }
  EXPECT_EQ(taken, content);
  EXPECT_FALSE(keys.KeyWaiting());
  // An empty queue still answers TakeKey, and the answer is zero.
  EXPECT_EQ(keys.TakeKey(), 0x00);
  close(fd);
}

TEST(KeyQueue, TypedTextIsKeptWholeAndEndsTheInput) {
  // With -1 there is no descriptor to read, so the typed text alone fills the queue; once all of
  // it is taken, the queue reports itself exhausted.
  TKeyQueue keys(-1);
  const std::string text(10'000, 'x');
  keys.Type(text);
  EXPECT_FALSE(keys.WantsRefill());
  EXPECT_EQ(keys.Waiting(), text.size());
  for (size_t i = 0; i < text.size(); ++i) keys.TakeKey();
  EXPECT_TRUE(keys.Exhausted());
}

}  // namespace
