/*
 * Tests a recursive lock that its owning thread may take repeatedly and must release as often as
 * it took it. WaitersReach polls the section's waiter count, so a test knows another thread is
 * blocked in the lock and not merely slow to start. The cases cover an unlock by a non-owner being
 * ignored, a guard that locks only when asked and nests, and exclusion between two counting
 * threads.
 */
#include "base/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// True once `count` threads wait for `section` (given a few seconds to get there).
bool WaitersReach(const CriticalSection& section, int count) {
  // The loop polls up to 5000 times, one millisecond apart, so it waits about five seconds at most
  // before giving up.
  for (int i = 0; i < 5000 && section.Waiters() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return section.Waiters() >= count;
}

}  // namespace

TEST(CriticalSection, OwnerMayLockAgainAndReleasesAfterLastUnlock) {
  CriticalSection section;
  section.Lock();
  // The second Lock on the owning thread returns at once, raising the hold count to two.
  section.Lock();
  section.Unlock();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    CriticalSectionGuard guard(&section);
    acquired = true;
  });
  // Still held once: the other thread must wait.
  EXPECT_TRUE(WaitersReach(section, 1));
  EXPECT_TRUE(section.IsLocked());
  EXPECT_FALSE(acquired);
  section.Unlock();
  other.join();
  EXPECT_TRUE(acquired);
}

TEST(CriticalSection, UnlockByAnotherThreadIsIgnored) {
  CriticalSection section;
  section.Lock();
  // A thread that never took the section calls Unlock; the owner's hold must survive it.
  std::thread([&] { section.Unlock(); }).join();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    section.Lock();
    acquired = true;
    section.Unlock();
  });
  EXPECT_TRUE(WaitersReach(section, 1));
  EXPECT_TRUE(section.IsLocked());
  EXPECT_FALSE(acquired);
  section.Unlock();
  other.join();
  EXPECT_TRUE(acquired);
  section.Unlock();  // not the owner any more: ignored
}

TEST(CriticalSection, GuardLocksOnlyWhenAsked) {
  CriticalSection section;
  {
    // With false as the second argument, the guard leaves the section untouched.
    CriticalSectionGuard guard(&section, false);
    EXPECT_FALSE(section.IsLocked());
  }
  {
    CriticalSectionGuard outer(&section);
    EXPECT_TRUE(section.IsLocked());
    {
      CriticalSectionGuard inner(&section);
      EXPECT_TRUE(section.IsLocked());
    }
    EXPECT_TRUE(section.IsLocked());
  }
  EXPECT_FALSE(section.IsLocked());
  // Released: another thread gets it at once.
  std::thread([&] { CriticalSectionGuard guard(&section); }).join();
}

TEST(CriticalSection, ExcludesOtherThreads) {
  CriticalSection section;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      CriticalSectionGuard guard(&section);
      // The nested guard re-enters on the same thread; a non-recursive lock would block here on
      // itself.
      CriticalSectionGuard nested(&section);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // Any increment lost to a race would leave the count below 40000.
  EXPECT_EQ(counter, 40000);
}
