/*
 * Scripts multi-reader single-writer locks across threads. Each Actor is a thread that runs queued
 * calls in order, so a test decides exactly which thread takes or releases each hold. Blocked
 * polls the lock's waiter count to tell that a call is waiting inside the lock, and Result waits
 * with a bound so a hang shows up as a failure. The mrsw cases cover sharing, a waiting writer
 * going ahead of later readers, try-locks, upgrades and interrupted waits. The mrswndl cases add
 * per-thread repeated holds and the refusal of any request that would close a cycle of waits.
 */
#include "base/mrsw.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A thread that runs the calls given to it in order, so a test can script
// which thread takes and releases which lock (mrswndl holds belong to threads).
class Actor {
 public:
  // Loop starts at once; thread_ is declared last, so the mutex, queue and promise it uses are
  // built before it.
  Actor() : thread_([this] { Loop(); }) {}
  ~Actor() {
    // A final no-op task marked last makes Loop stop after every call queued before it.
    Run([] { return true; }, true);
    // A call still blocked after a failed test must not hang the whole run.
    if (finished_.wait_for(5s) == std::future_status::ready) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

  // Sends `signal` to the thread until the pending call `f` returns, so that
  // a wait is broken whenever the call reaches it.
  void Interrupt(std::future<bool>& f, int signal) {
    // There are up to 250 rounds of 20 ms, about five seconds. A signal that arrives before the
    // call reaches its wait only runs the empty handler, so sending repeats until the call
    // returns.
    for (int i = 0; i < 250 && f.wait_for(20ms) != std::future_status::ready; ++i) {
      pthread_kill(thread_.native_handle(), signal);
    }
  }

  // The packaged_task carries the call's bool result to the returned future; last marks the task
  // after which the thread stops.
  std::future<bool> Run(std::function<bool()> call, bool last = false) {
    std::packaged_task<bool()> task(std::move(call));
    std::future<bool> result = task.get_future();
    {
      std::lock_guard<std::mutex> g(mutex_);
      tasks_.push_back({std::move(task), last});
    }
    ready_.notify_one();
    return result;
  }

 private:
  struct Task {
    std::packaged_task<bool()> call;
    bool last;
  };

  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> g(mutex_);
      ready_.wait(g, [this] { return !tasks_.empty(); });
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      // The mutex is released before the call runs, so Run can queue more work while a call is
      // blocked inside a lock.
      g.unlock();
      task.call();
      if (task.last) break;
    }
    // Tells the destructor that Loop has ended, so the thread can be joined.
    done_.set_value();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  std::promise<void> done_;
  // done_ is declared before finished_, so the promise exists when its future is taken.
  std::future<void> finished_ = done_.get_future();
  std::thread thread_;
};

// True when the call has committed to waiting in `lock` (at least `waiters`
// threads wait there) and has not returned. Polling the lock, not the clock,
// keeps the verdict right on a loaded machine.
bool Blocked(std::future<bool>& f, const mrsw& lock, std::int64_t waiters = 1) {
  // The check gives up as false if the call returns before enough waiters appear; the final 10 ms
  // wait confirms it is still pending.
  for (int i = 0; i < 5000 && lock.Waiters() < waiters; ++i) {
    if (f.wait_for(1ms) == std::future_status::ready) return false;
  }
  return lock.Waiters() >= waiters && f.wait_for(10ms) == std::future_status::timeout;
}

// Waits (bounded) for a call to finish and gives its result.
bool Result(std::future<bool>& f) {
  // Five seconds is ample for a call that should proceed; a longer block is recorded as a failure
  // and read as false.
  if (f.wait_for(5s) != std::future_status::ready) {
    ADD_FAILURE() << "call still blocked";
    return false;
  }
  return f.get();
}

bool Do(Actor& actor, std::function<bool()> call) {
  std::future<bool> f = actor.Run(std::move(call));
  return Result(f);
}

// The lock is captured by reference and must outlive the call; mayWait false makes the request a
// try that never waits.
std::function<bool()> LockCall(mrsw& l, mrsw::LockType type, bool mayWait = true) {
  return [&l, type, mayWait] { return l.Lock(type, mayWait); };
}

std::function<bool()> UnlockCall(mrsw& l) {
  return [&l] {
    l.Unlock();
    return true;
  };
}

std::function<bool()> UpgradeCall(mrsw& l) {
  return [&l] { return l.Upgrade(); };
}

// A handler that does nothing, installed without SA_RESTART so that a
// signal breaks a semaphore wait, as the FastCGI library's handlers do.
void InstallInterruptingHandler(int signal) {
  struct sigaction action {};
  // A capture-less lambda converts to the plain function pointer sa_handler needs, and sa_flags
  // stays zero from the {} initialisation.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Locks outlive the actors: a detached actor may still touch them. They stay
// reachable from a list that is never destroyed, so leak checkers keep quiet.
template <typename L>
L& LeakedLock() {
  // There is one list for each lock type L, created on first use and never deleted.
  static auto* kept = new std::vector<L*>;
  kept->push_back(new L());
  return *kept->back();
}

}  // namespace

TEST(Mrsw, ReadersShareAndWriterWaitsForBoth) {
  mrsw& l = LeakedLock<mrsw>();
  Actor a, b, w;
  ASSERT_TRUE(Do(a, LockCall(l, mrsw::kRead)));
  auto second = b.Run(LockCall(l, mrsw::kRead));
  ASSERT_TRUE(Result(second));
  EXPECT_TRUE(l.IsLocked());
  // IsLocked(true) asks only about a write hold, and two readers hold none.
  EXPECT_FALSE(l.IsLocked(true));

  auto write = w.Run(LockCall(l, mrsw::kWrite));
  EXPECT_TRUE(Blocked(write, l));
  a.Run(UnlockCall(l)).wait();
  // One reader has left, but the writer must still wait for the other.
  EXPECT_TRUE(Blocked(write, l));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(write));
  EXPECT_TRUE(l.IsLocked(true));
  w.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

TEST(Mrsw, ReaderArrivingBehindWaitingWriterEntersAfterIt) {
  mrsw& l = LeakedLock<mrsw>();
  Actor a, w, r;
  ASSERT_TRUE(Do(a, LockCall(l, mrsw::kRead)));
  auto write = w.Run(LockCall(l, mrsw::kWrite));
  ASSERT_TRUE(Blocked(write, l));
  auto read = r.Run(LockCall(l, mrsw::kRead));
  // The later reader queues behind the waiting writer instead of joining the reader already
  // inside, so two threads now wait.
  EXPECT_TRUE(Blocked(read, l, 2));

  a.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(write));
  // After the writer enters, the reader keeps waiting until the writer leaves.
  EXPECT_TRUE(Blocked(read, l));
  w.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(read));
  r.Run(UnlockCall(l)).wait();
}

TEST(Mrsw, QueuedReadersAllEnterWhenWriterLeaves) {
  mrsw& l = LeakedLock<mrsw>();
  Actor w, r1, r2, r3;
  // The test thread itself holds the write lock, and the three readers queue behind it.
  ASSERT_TRUE(l.Lock(mrsw::kWrite));
  auto f1 = r1.Run(LockCall(l, mrsw::kRead));
  auto f2 = r2.Run(LockCall(l, mrsw::kRead));
  auto f3 = r3.Run(LockCall(l, mrsw::kRead));
  // Waiting until all three are queued before unlocking shows that one release lets every waiting
  // reader in.
  EXPECT_TRUE(Blocked(f1, l, 3));
  l.Unlock();
  EXPECT_TRUE(Result(f1));
  EXPECT_TRUE(Result(f2));
  EXPECT_TRUE(Result(f3));
  // The test thread releases the three holds the readers took, so these read holds are not tied to
  // the threads that took them.
  for (int i = 0; i < 3; ++i) l.Unlock();
  EXPECT_FALSE(l.IsLocked());
}

TEST(Mrsw, WritersExcludeEachOther) {
  mrsw& l = LeakedLock<mrsw>();
  Actor w1, w2;
  ASSERT_TRUE(Do(w1, LockCall(l, mrsw::kWrite)));
  auto second = w2.Run(LockCall(l, mrsw::kWrite));
  EXPECT_TRUE(Blocked(second, l));
  w1.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(second));
  w2.Run(UnlockCall(l)).wait();
}

TEST(Mrsw, TryLockNeverWaits) {
  struct Case {
    const char* name;
    mrsw::LockType held;
    mrsw::LockType asked;
    bool granted;
  };
  const Case cases[] = {
      {"read over read", mrsw::kRead, mrsw::kRead, true},
      {"write over read", mrsw::kRead, mrsw::kWrite, false},
      {"read over write", mrsw::kWrite, mrsw::kRead, false},
      {"write over write", mrsw::kWrite, mrsw::kWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh local lock, so no leftover hold affects the next case.
    mrsw l;
    ASSERT_TRUE(l.Lock(c.held));
    // As a try, only read over read is granted.
    EXPECT_EQ(l.Lock(c.asked, false), c.granted);
    if (c.granted) l.Unlock();
    l.Unlock();
    EXPECT_FALSE(l.IsLocked());
    // Once the lock is fully released, either kind of try succeeds.
    EXPECT_TRUE(l.Lock(c.asked, false));
    l.Unlock();
  }
}

TEST(Mrsw, TryLockFailsWhileWriterWaits) {
  mrsw& l = LeakedLock<mrsw>();
  Actor w;
  ASSERT_TRUE(l.Lock(mrsw::kRead));
  auto write = w.Run(LockCall(l, mrsw::kWrite));
  ASSERT_TRUE(Blocked(write, l));
  // A waiting writer makes even a read try fail, the same preference that queued readers see.
  EXPECT_FALSE(l.Lock(mrsw::kRead, false));
  l.Unlock();
  EXPECT_TRUE(Result(write));
  w.Run(UnlockCall(l)).wait();
}

TEST(Mrsw, UpgradeWaitsForOtherReaders) {
  mrsw& l = LeakedLock<mrsw>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(l, mrsw::kRead)));
  ASSERT_TRUE(Do(b, LockCall(l, mrsw::kRead)));
  auto up = a.Run(UpgradeCall(l));
  EXPECT_TRUE(Blocked(up, l));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(up));
  EXPECT_TRUE(l.IsLocked(true));
  // The statistics count the completed upgrade.
  EXPECT_EQ(l.GetStatistics().upgrades, 1);
  a.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

TEST(Mrsw, UpgradeRefusedWhileWriterWaits) {
  mrsw& l = LeakedLock<mrsw>();
  Actor w;
  ASSERT_TRUE(l.Lock(mrsw::kRead));
  auto write = w.Run(LockCall(l, mrsw::kWrite));
  ASSERT_TRUE(Blocked(write, l));
  // The upgrade is refused at once instead of going ahead of the waiting writer, and the refusal
  // is counted.
  EXPECT_FALSE(l.Upgrade());
  EXPECT_EQ(l.GetStatistics().refusedUpgrades, 1);
  EXPECT_TRUE(Blocked(write, l)) << "a refused upgrade keeps the read hold";
  l.Unlock();
  EXPECT_TRUE(Result(write));
  w.Run(UnlockCall(l)).wait();
}

TEST(Mrsw, InterruptedWaitFailsAndLeavesTheLockUsable) {
  InstallInterruptingHandler(SIGUSR2);
  mrsw& l = LeakedLock<mrsw>();
  Actor r, w;
  ASSERT_TRUE(l.Lock(mrsw::kWrite));
  auto read = r.Run(LockCall(l, mrsw::kRead));
  ASSERT_TRUE(Blocked(read, l));
  // Signals are sent until the read call returns; the writer still holds the lock, so only the
  // interruption can end the wait.
  r.Interrupt(read, SIGUSR2);
  EXPECT_FALSE(Result(read)) << "a broken wait without a post fails";
  l.Unlock();
  EXPECT_FALSE(l.IsLocked());
  EXPECT_TRUE(Do(r, LockCall(l, mrsw::kRead))) << "nobody is left counted in the queue";
  EXPECT_TRUE(Do(w, LockCall(l, mrsw::kRead)));
  r.Run(UnlockCall(l)).wait();
  w.Run(UnlockCall(l)).wait();
  // The write try succeeds, so the interrupted call left no stray hold or waiter count behind.
  EXPECT_TRUE(l.Lock(mrsw::kWrite, false));
  l.Unlock();
}

TEST(Mrsw, InterruptedUpgradeKeepsTheReadHold) {
  InstallInterruptingHandler(SIGUSR2);
  mrsw& l = LeakedLock<mrsw>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(l, mrsw::kRead)));
  ASSERT_TRUE(Do(b, LockCall(l, mrsw::kRead)));
  auto up = a.Run(UpgradeCall(l));
  ASSERT_TRUE(Blocked(up, l));
  a.Interrupt(up, SIGUSR2);
  EXPECT_FALSE(Result(up));
  EXPECT_TRUE(l.IsLocked());
  // The broken upgrade returns false, keeps the read hold and takes no write hold.
  EXPECT_FALSE(l.IsLocked(true));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(l.IsLocked()) << "a still holds its read lock";
  a.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

TEST(MrswNdl, RepeatedReadMustBeReleasedAsOftenAsTaken) {
  mrswndl& l = LeakedLock<mrswndl>();
  Actor a, w;
  // mrswndl counts repeated reads for each thread, so a must release three times before a writer
  // can enter.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Do(a, LockCall(l, mrsw::kRead)));
  auto write = w.Run(LockCall(l, mrsw::kWrite));
  for (int i = 0; i < 2; ++i) {
    a.Run(UnlockCall(l)).wait();
    EXPECT_TRUE(Blocked(write, l)) << "after release " << i + 1;
  }
  a.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(write));
  w.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

TEST(MrswNdl, WriteHolderMayReadAndWriteAgain) {
  mrswndl l;
  ASSERT_TRUE(l.Lock(mrsw::kWrite));
  // A write holder's nested read and write are granted without waiting, and each needs its own
  // Unlock.
  EXPECT_TRUE(l.Lock(mrsw::kRead, false));
  EXPECT_TRUE(l.Lock(mrsw::kWrite, false));
  l.Unlock();
  l.Unlock();
  // Two of the three releases are done, and the outer write hold remains.
  EXPECT_TRUE(l.IsLocked(true));
  l.Unlock();
  EXPECT_FALSE(l.IsLocked());
}

TEST(MrswNdl, WriteWhileHoldingReadUpgradesUntilOutermostRelease) {
  mrswndl& l = LeakedLock<mrswndl>();
  Actor a, r;
  ASSERT_TRUE(l.Lock(mrsw::kRead));
  // Asking for write while holding read turns this thread's hold into a write hold.
  ASSERT_TRUE(l.Lock(mrsw::kWrite));
  EXPECT_TRUE(l.IsLocked(true));
  l.Unlock();
  EXPECT_TRUE(l.IsLocked(true)) << "the inner release keeps the write hold";
  auto read = r.Run(LockCall(l, mrsw::kRead));
  EXPECT_TRUE(Blocked(read, l));
  // The outermost release drops the whole hold and lets the waiting reader in.
  l.Unlock();
  EXPECT_TRUE(Result(read));
  r.Run(UnlockCall(l)).wait();
}

TEST(MrswNdl, UnlockWithoutHoldIsIgnored) {
  mrswndl l;
  // Unlock with no hold does nothing.
  l.Unlock();
  ASSERT_TRUE(l.Lock(mrsw::kRead));
  std::thread([&l] { l.Unlock(); }).join();
  EXPECT_TRUE(l.IsLocked()) << "another thread cannot release this thread's hold";
  l.Unlock();
  EXPECT_FALSE(l.IsLocked());
}

TEST(MrswNdl, CrossedWriteRequestsAreRefusedNotHung) {
  mrswndl& x = LeakedLock<mrswndl>();
  mrswndl& y = LeakedLock<mrswndl>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(x, mrsw::kWrite)));
  ASSERT_TRUE(Do(b, LockCall(y, mrsw::kWrite)));
  auto bWaits = b.Run(LockCall(x, mrsw::kWrite));
  ASSERT_TRUE(Blocked(bWaits, x));
  // b holds y and waits for x, which a holds; if a also waited for y, each would wait for the
  // other, so a's request fails at once.
  auto aAsks = a.Run(LockCall(y, mrsw::kRead));
  EXPECT_FALSE(Result(aAsks)) << "closing the cycle must be refused";
  // The refused call left a holding only x, and releasing x lets b in.
  a.Run(UnlockCall(x)).wait();
  EXPECT_TRUE(Result(bWaits));
  b.Run(UnlockCall(x)).wait();
  b.Run(UnlockCall(y)).wait();
  EXPECT_FALSE(x.IsLocked());
  EXPECT_FALSE(y.IsLocked());
}

TEST(MrswNdl, CycleThroughThirdThreadIsRefused) {
  mrswndl& x = LeakedLock<mrswndl>();
  mrswndl& y = LeakedLock<mrswndl>();
  mrswndl& z = LeakedLock<mrswndl>();
  Actor a, b, c;
  ASSERT_TRUE(Do(a, LockCall(x, mrsw::kWrite)));
  ASSERT_TRUE(Do(b, LockCall(y, mrsw::kWrite)));
  ASSERT_TRUE(Do(c, LockCall(z, mrsw::kWrite)));
  auto bWaitsX = b.Run(LockCall(x, mrsw::kRead));
  auto cWaitsY = c.Run(LockCall(y, mrsw::kRead));
  ASSERT_TRUE(Blocked(bWaitsX, x));
  ASSERT_TRUE(Blocked(cWaitsY, y));
  // b waits for a on x and c waits for b on y; a waiting for c on z would close the loop a to c to
  // b to a.
  EXPECT_FALSE(Do(a, LockCall(z, mrsw::kWrite)));
  a.Run(UnlockCall(x)).wait();
  EXPECT_TRUE(Result(bWaitsX));
  b.Run(UnlockCall(x)).wait();
  b.Run(UnlockCall(y)).wait();
  // c gets y only after b has dropped both of its holds.
  EXPECT_TRUE(Result(cWaitsY));
  c.Run(UnlockCall(y)).wait();
  c.Run(UnlockCall(z)).wait();
}

TEST(MrswNdl, ReadersOfSharedLockDoNotCloseACycle) {
  mrswndl& x = LeakedLock<mrswndl>();
  mrswndl& y = LeakedLock<mrswndl>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(x, mrsw::kRead)));
  ASSERT_TRUE(Do(b, LockCall(y, mrsw::kWrite)));
  auto bReadsX = b.Run(LockCall(x, mrsw::kRead));
  ASSERT_TRUE(Result(bReadsX)) << "readers share";
  auto aWaitsY = a.Run(LockCall(y, mrsw::kRead));
  EXPECT_TRUE(Blocked(aWaitsY, y)) << "no cycle: a waits for b, b waits for nobody";
  b.Run(UnlockCall(y)).wait();
  EXPECT_TRUE(Result(aWaitsY));
  b.Run(UnlockCall(x)).wait();
  a.Run(UnlockCall(y)).wait();
  a.Run(UnlockCall(x)).wait();
}

TEST(MrswNdl, UpgradeRefusedWhenOtherReaderWaitsOnOurWriteLock) {
  mrswndl& x = LeakedLock<mrswndl>();
  mrswndl& y = LeakedLock<mrswndl>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(x, mrsw::kRead)));
  ASSERT_TRUE(Do(a, LockCall(y, mrsw::kWrite)));
  ASSERT_TRUE(Do(b, LockCall(x, mrsw::kRead)));
  auto bWaitsY = b.Run(LockCall(y, mrsw::kRead));
  ASSERT_TRUE(Blocked(bWaitsY, y));

  // A write on x must wait for b's read to end, while b waits for y, which a holds; the upgrade
  // would end up waiting on itself, so it is refused.
  EXPECT_FALSE(Do(a, LockCall(x, mrsw::kWrite)));
  EXPECT_FALSE(x.IsLocked(true)) << "a refused upgrade leaves the read hold";
  a.Run(UnlockCall(y)).wait();
  EXPECT_TRUE(Result(bWaitsY));
  b.Run(UnlockCall(y)).wait();
  b.Run(UnlockCall(x)).wait();
  a.Run(UnlockCall(x)).wait();
  EXPECT_FALSE(x.IsLocked());
}

TEST(MrswNdl, TwoReadersUpgradingAtOnceOneIsRefused) {
  mrswndl& l = LeakedLock<mrswndl>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(l, mrsw::kRead)));
  ASSERT_TRUE(Do(b, LockCall(l, mrsw::kRead)));
  auto aUp = a.Run(UpgradeCall(l));
  ASSERT_TRUE(Blocked(aUp, l));
  // While a waits for b to leave so it can upgrade, b's own upgrade would wait for a, so the
  // second one is refused.
  EXPECT_FALSE(Do(b, UpgradeCall(l)));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(aUp));
  a.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

TEST(MrswNdl, ManyThreadsKeepCountsConsistent) {
  mrswndl l;
  long shared = 0;
  auto work = [&l, &shared](int id) {
    for (int i = 0; i < 2000; ++i) {
      // Every fourth round, offset by id, takes the write lock; the other rounds take a nested
      // read and release both holds.
      if ((i + id) % 4 == 0) {
        ASSERT_TRUE(l.Lock(mrsw::kWrite));
        ++shared;
      } else {
        ASSERT_TRUE(l.Lock(mrsw::kRead));
        ASSERT_TRUE(l.Lock(mrsw::kRead));
        l.Unlock();
      }
      // Releases either the write hold or the outer read.
      l.Unlock();
    }
  };
  std::thread t1(work, 0), t2(work, 1), t3(work, 2), t4(work, 3);
  t1.join();
  t2.join();
  t3.join();
  t4.join();
  // Each of the four threads writes on 500 of its 2000 rounds.
  EXPECT_EQ(shared, 4 * 500);
  EXPECT_FALSE(l.IsLocked());
}
