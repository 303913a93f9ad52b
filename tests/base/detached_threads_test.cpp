/*
 * Checks that StartDetachedThread refuses a new worker once the given cap of live workers is
 * reached, and that WaitForDetachedThreads returns false when its time bound runs out and true
 * once every worker has ended. It also checks that a worker that throws still ends and is no
 * longer counted.
 */
#include "base/detached_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(DetachedThreads, LiveThreadsAreCappedAndAwaited) {
  std::atomic<bool> release{false};
  auto wait = [&release] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ASSERT_TRUE(StartDetachedThread(wait, 2));
  ASSERT_TRUE(StartDetachedThread(wait, 2));
  EXPECT_FALSE(StartDetachedThread(wait, 2)) << "beyond the cap";
  EXPECT_EQ(LiveDetachedThreads(), 2);
  EXPECT_FALSE(WaitForDetachedThreads(0.05)) << "the wait is bounded";
  release = true;
  EXPECT_TRUE(WaitForDetachedThreads(5));
  EXPECT_TRUE(StartDetachedThread([] { throw 1; }, 2)) << "a throwing worker ends alone";
  EXPECT_TRUE(WaitForDetachedThreads(5));
}
