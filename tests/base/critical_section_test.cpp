#include "base/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(CriticalSection, OwnerMayLockAgainAndReleasesAfterLastUnlock) {
  CCriticalSection section;
  section.Lock();
  section.Lock();
  section.Unlock();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    CCriticalSectionGuard guard(&section);
    acquired = true;
  });
  // Still held once: the other thread must wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired);
  section.Unlock();
  other.join();
  EXPECT_TRUE(acquired);
}

TEST(CriticalSection, UnlockByAnotherThreadIsIgnored) {
  CCriticalSection section;
  section.Lock();
  std::thread([&] { section.Unlock(); }).join();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    section.Lock();
    acquired = true;
    section.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired);
  section.Unlock();
  other.join();
  EXPECT_TRUE(acquired);
  section.Unlock();  // not the owner any more: ignored
}

TEST(CriticalSection, GuardLocksOnlyWhenAsked) {
  CCriticalSection section;
  { CCriticalSectionGuard guard(&section, false); }
  {
    CCriticalSectionGuard outer(&section);
    CCriticalSectionGuard inner(&section);
  }
  std::thread([&] { CCriticalSectionGuard guard(&section); }).join();
}

TEST(CriticalSection, ExcludesOtherThreads) {
  CCriticalSection section;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      CCriticalSectionGuard guard(&section);
      CCriticalSectionGuard nested(&section);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}
