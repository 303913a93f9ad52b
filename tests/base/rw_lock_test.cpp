/*
 * Drives RwLock and CheckedRwLock from scripted threads. The tests check reader sharing, writer
 * exclusion, the order in which waiting readers and writers enter, try-locks, upgrades and
 * interruption by signals. For the checked lock they also check per-thread re-entry and refusal of
 * requests that would close a wait cycle. Each Actor owns one thread that runs queued calls in
 * order and returns futures; Blocked decides that a call waits by polling the lock's waiter count,
 * and Result waits with a time bound. Shared locks come from LeakedLock, so an actor thread left
 * behind after a failed test never reaches a destroyed lock.
 */
#include "base/rw_lock.h"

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
// which thread takes and releases which lock (CheckedRwLock holds belong to threads).
class Actor {
 public:
  // thread_ is declared last, so the mutex, queue and promise are already constructed when Loop
  // starts on the new thread.
  Actor() : thread_([this] { Loop(); }) {}
  ~Actor() {
    // Queues a final call marked last, so Loop leaves only after every earlier call has run, and
    // then sets done_.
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
    // Up to 250 rounds of 20 ms, about 5 s. Signalling each round covers a signal that lands
    // before the call has reached its wait.
    for (int i = 0; i < 250 && f.wait_for(20ms) != std::future_status::ready; ++i) {
      pthread_kill(thread_.native_handle(), signal);
    }
  }

  // The packaged_task carries the call's bool result, or anything it throws, to the returned
  // future. Calls run strictly in the order queued.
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
      // The predicate form copes with spurious wakeups and with a notify sent before this thread
      // began to wait.
      ready_.wait(g, [this] { return !tasks_.empty(); });
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      // The mutex is released before the call runs, so Run on the test thread never blocks behind
      // a call that is waiting on a lock.
      g.unlock();
      task.call();
      if (task.last) break;
    }
    // Set once, after the last call; the destructor waits on finished_ for it.
    done_.set_value();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  std::promise<void> done_;
  // Initialised from done_, which must be declared above it for this to work.
  std::future<void> finished_ = done_.get_future();
  std::thread thread_;
};

// True when the call has committed to waiting in `lock` (at least `waiters`
// threads wait there) and has not returned. Polling the lock, not the clock,
// keeps the verdict right on a loaded machine.
bool Blocked(std::future<bool>& f, const RwLock& lock, std::int64_t waiters = 1) {
  // Polls up to 5000 times, 1 ms each, until enough waiters are counted. It returns false at once
  // if the call finishes first, because a finished call did not wait.
  for (int i = 0; i < 5000 && lock.Waiters() < waiters; ++i) {
    if (f.wait_for(1ms) == std::future_status::ready) return false;
  }
  // The final 10 ms check rejects a call that registered as a waiter but was granted right away.
  return lock.Waiters() >= waiters && f.wait_for(10ms) == std::future_status::timeout;
}

// Waits (bounded) for a call to finish and gives its result.
bool Result(std::future<bool>& f) {
  // A call still running after 5 s is recorded as a failure and reported as false, instead of
  // blocking forever in get.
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

std::function<bool()> LockCall(RwLock& l, RwLock::LockType type, bool mayWait = true) {
  // The lambda holds the lock by reference, so the lock must outlive the queued call.
  return [&l, type, mayWait] { return l.Lock(type, mayWait); };
}

std::function<bool()> UnlockCall(RwLock& l) {
  return [&l] {
    // Unlock returns nothing; true is returned only so the call fits the Actor's bool calls.
    l.Unlock();
    return true;
  };
}

std::function<bool()> UpgradeCall(RwLock& l) {
  return [&l] { return l.Upgrade(); };
}

// A handler that does nothing, installed without SA_RESTART so that a
// signal breaks a semaphore wait, as the FastCGI library's handlers do.
void InstallInterruptingHandler(int signal) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Locks outlive the actors: a detached actor may still touch them. They stay
// reachable from a list that is never destroyed, so leak checkers keep quiet.
template <typename L>
L& LeakedLock() {
  // One list per lock type L. The list itself is allocated once and never freed, and each call
  // appends a new lock.
  static auto* kept = new std::vector<L*>;
  kept->push_back(new L());
  return *kept->back();
}

}  // namespace

// Two readers hold together, and IsLocked(true) asks about a write hold, so it is false. The
// writer stays counted as a waiter after a's release and enters only after b's.
TEST(RwLock, ReadersShareAndWriterWaitsForBoth) {
  RwLock& l = LeakedLock<RwLock>();
  Actor a, b, w;
  ASSERT_TRUE(Do(a, LockCall(l, RwLock::kRead)));
  auto second = b.Run(LockCall(l, RwLock::kRead));
  ASSERT_TRUE(Result(second));
  EXPECT_TRUE(l.IsLocked());
  EXPECT_FALSE(l.IsLocked(true));

  auto write = w.Run(LockCall(l, RwLock::kWrite));
  EXPECT_TRUE(Blocked(write, l));
  a.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Blocked(write, l));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(write));
  EXPECT_TRUE(l.IsLocked(true));
  w.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

// Writers are preferred. A reader arriving while a writer waits queues behind it, which makes 2
// waiters, even though only a reader holds the lock. It enters only after the writer has come and
// gone.
TEST(RwLock, ReaderArrivingBehindWaitingWriterEntersAfterIt) {
  RwLock& l = LeakedLock<RwLock>();
  Actor a, w, r;
  ASSERT_TRUE(Do(a, LockCall(l, RwLock::kRead)));
  auto write = w.Run(LockCall(l, RwLock::kWrite));
  ASSERT_TRUE(Blocked(write, l));
  auto read = r.Run(LockCall(l, RwLock::kRead));
  EXPECT_TRUE(Blocked(read, l, 2));

  a.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(write));
  EXPECT_TRUE(Blocked(read, l));
  w.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(read));
  r.Run(UnlockCall(l)).wait();
}

// The test thread takes the write lock itself. A single Unlock admits all three waiting readers at
// once.
TEST(RwLock, QueuedReadersAllEnterWhenWriterLeaves) {
  RwLock& l = LeakedLock<RwLock>();
  Actor w, r1, r2, r3;
  ASSERT_TRUE(l.Lock(RwLock::kWrite));
  auto f1 = r1.Run(LockCall(l, RwLock::kRead));
  auto f2 = r2.Run(LockCall(l, RwLock::kRead));
  auto f3 = r3.Run(LockCall(l, RwLock::kRead));
  EXPECT_TRUE(Blocked(f1, l, 3));
  l.Unlock();
  EXPECT_TRUE(Result(f1));
  EXPECT_TRUE(Result(f2));
  EXPECT_TRUE(Result(f3));
  // Plain RwLock does not tie holds to threads, so the test thread can release the three read
  // holds taken on the actors' threads.
  for (int i = 0; i < 3; ++i) l.Unlock();
  EXPECT_FALSE(l.IsLocked());
}

TEST(RwLock, WritersExcludeEachOther) {
  RwLock& l = LeakedLock<RwLock>();
  Actor w1, w2;
  ASSERT_TRUE(Do(w1, LockCall(l, RwLock::kWrite)));
  auto second = w2.Run(LockCall(l, RwLock::kWrite));
  EXPECT_TRUE(Blocked(second, l));
  w1.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(second));
  w2.Run(UnlockCall(l)).wait();
}

// Each case uses a fresh lock on the test thread. With mayWait false the request returns at once;
// once everything is released, the same request must succeed on the free lock.
TEST(RwLock, TryLockNeverWaits) {
  struct Case {
    const char* name;
    RwLock::LockType held;
    RwLock::LockType asked;
    bool granted;
  };
  const Case cases[] = {
      {"read over read", RwLock::kRead, RwLock::kRead, true},
      {"write over read", RwLock::kRead, RwLock::kWrite, false},
      {"read over write", RwLock::kWrite, RwLock::kRead, false},
      {"write over write", RwLock::kWrite, RwLock::kWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RwLock l;
    ASSERT_TRUE(l.Lock(c.held));
    EXPECT_EQ(l.Lock(c.asked, false), c.granted);
    if (c.granted) l.Unlock();
    l.Unlock();
    EXPECT_FALSE(l.IsLocked());
    EXPECT_TRUE(l.Lock(c.asked, false));
    l.Unlock();
  }
}

TEST(RwLock, TryLockFailsWhileWriterWaits) {
  RwLock& l = LeakedLock<RwLock>();
  Actor w;
  ASSERT_TRUE(l.Lock(RwLock::kRead));
  auto write = w.Run(LockCall(l, RwLock::kWrite));
  ASSERT_TRUE(Blocked(write, l));
  // A try-read fails while a writer waits, even though only a reader holds the lock.
  EXPECT_FALSE(l.Lock(RwLock::kRead, false));
  l.Unlock();
  EXPECT_TRUE(Result(write));
  w.Run(UnlockCall(l)).wait();
}

TEST(RwLock, UpgradeWaitsForOtherReaders) {
  RwLock& l = LeakedLock<RwLock>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(l, RwLock::kRead)));
  ASSERT_TRUE(Do(b, LockCall(l, RwLock::kRead)));
  auto up = a.Run(UpgradeCall(l));
  EXPECT_TRUE(Blocked(up, l));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(up));
  EXPECT_TRUE(l.IsLocked(true));
  // Each granted upgrade is counted once in the lock's statistics.
  EXPECT_EQ(l.GetStatistics().upgrades, 1);
  a.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

TEST(RwLock, UpgradeRefusedWhileWriterWaits) {
  RwLock& l = LeakedLock<RwLock>();
  Actor w;
  ASSERT_TRUE(l.Lock(RwLock::kRead));
  auto write = w.Run(LockCall(l, RwLock::kWrite));
  ASSERT_TRUE(Blocked(write, l));
  // The upgrade is refused at once rather than waiting, and it is counted in refusedUpgrades.
  EXPECT_FALSE(l.Upgrade());
  EXPECT_EQ(l.GetStatistics().refusedUpgrades, 1);
  EXPECT_TRUE(Blocked(write, l)) << "a refused upgrade keeps the read hold";
  l.Unlock();
  EXPECT_TRUE(Result(write));
  w.Run(UnlockCall(l)).wait();
}

// The reader waits behind the test thread's write hold until signals break its wait and Lock
// returns false. The follow-up locks succeeding shows that no stale waiter was left counted.
TEST(RwLock, InterruptedWaitFailsAndLeavesTheLockUsable) {
  InstallInterruptingHandler(SIGUSR2);
  RwLock& l = LeakedLock<RwLock>();
  Actor r, w;
  ASSERT_TRUE(l.Lock(RwLock::kWrite));
  auto read = r.Run(LockCall(l, RwLock::kRead));
  ASSERT_TRUE(Blocked(read, l));
  r.Interrupt(read, SIGUSR2);
  EXPECT_FALSE(Result(read)) << "a broken wait without a post fails";
  l.Unlock();
  EXPECT_FALSE(l.IsLocked());
  EXPECT_TRUE(Do(r, LockCall(l, RwLock::kRead))) << "nobody is left counted in the queue";
  EXPECT_TRUE(Do(w, LockCall(l, RwLock::kRead)));
  r.Run(UnlockCall(l)).wait();
  w.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(l.Lock(RwLock::kWrite, false));
  l.Unlock();
}

// A broken upgrade returns false but keeps a's read hold, so the lock stays read-locked after b
// releases, until a releases too.
TEST(RwLock, InterruptedUpgradeKeepsTheReadHold) {
  InstallInterruptingHandler(SIGUSR2);
  RwLock& l = LeakedLock<RwLock>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(l, RwLock::kRead)));
  ASSERT_TRUE(Do(b, LockCall(l, RwLock::kRead)));
  auto up = a.Run(UpgradeCall(l));
  ASSERT_TRUE(Blocked(up, l));
  a.Interrupt(up, SIGUSR2);
  EXPECT_FALSE(Result(up));
  EXPECT_TRUE(l.IsLocked());
  EXPECT_FALSE(l.IsLocked(true));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(l.IsLocked()) << "a still holds its read lock";
  a.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

// CheckedRwLock counts repeated reads per thread, so three reads by a need three releases before
// the writer enters.
TEST(CheckedRwLock, RepeatedReadMustBeReleasedAsOftenAsTaken) {
  CheckedRwLock& l = LeakedLock<CheckedRwLock>();
  Actor a, w;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Do(a, LockCall(l, RwLock::kRead)));
  auto write = w.Run(LockCall(l, RwLock::kWrite));
  for (int i = 0; i < 2; ++i) {
    a.Run(UnlockCall(l)).wait();
    EXPECT_TRUE(Blocked(write, l)) << "after release " << i + 1;
  }
  a.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(write));
  w.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

// While holding the write lock, this thread's further read and write requests succeed without
// waiting as re-entries. Each one needs its own Unlock, and the write hold lasts until the third.
TEST(CheckedRwLock, WriteHolderMayReadAndWriteAgain) {
  CheckedRwLock l;
  ASSERT_TRUE(l.Lock(RwLock::kWrite));
  EXPECT_TRUE(l.Lock(RwLock::kRead, false));
  EXPECT_TRUE(l.Lock(RwLock::kWrite, false));
  l.Unlock();
  l.Unlock();
  EXPECT_TRUE(l.IsLocked(true));
  l.Unlock();
  EXPECT_FALSE(l.IsLocked());
}

// Asking for write while holding read upgrades the hold. The inner Unlock ends only the nested
// request, so r waits until the outer release.
TEST(CheckedRwLock, WriteWhileHoldingReadUpgradesUntilOutermostRelease) {
  CheckedRwLock& l = LeakedLock<CheckedRwLock>();
  Actor a, r;
  ASSERT_TRUE(l.Lock(RwLock::kRead));
  ASSERT_TRUE(l.Lock(RwLock::kWrite));
  EXPECT_TRUE(l.IsLocked(true));
  l.Unlock();
  EXPECT_TRUE(l.IsLocked(true)) << "the inner release keeps the write hold";
  auto read = r.Run(LockCall(l, RwLock::kRead));
  EXPECT_TRUE(Blocked(read, l));
  l.Unlock();
  EXPECT_TRUE(Result(read));
  r.Run(UnlockCall(l)).wait();
}

// Unlock without a hold on the calling thread does nothing, and a hold can be released only by the
// thread that took it.
TEST(CheckedRwLock, UnlockWithoutHoldIsIgnored) {
  CheckedRwLock l;
  l.Unlock();
  ASSERT_TRUE(l.Lock(RwLock::kRead));
  std::thread([&l] { l.Unlock(); }).join();
  EXPECT_TRUE(l.IsLocked()) << "another thread cannot release this thread's hold";
  l.Unlock();
  EXPECT_FALSE(l.IsLocked());
}

// a holds x and b holds y while waiting for x. If a waited for y, each would wait on the other, so
// a's request fails at once and a keeps x.
TEST(CheckedRwLock, CrossedWriteRequestsAreRefusedNotHung) {
  CheckedRwLock& x = LeakedLock<CheckedRwLock>();
  CheckedRwLock& y = LeakedLock<CheckedRwLock>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(x, RwLock::kWrite)));
  ASSERT_TRUE(Do(b, LockCall(y, RwLock::kWrite)));
  auto bWaits = b.Run(LockCall(x, RwLock::kWrite));
  ASSERT_TRUE(Blocked(bWaits, x));
  auto aAsks = a.Run(LockCall(y, RwLock::kRead));
  EXPECT_FALSE(Result(aAsks)) << "closing the cycle must be refused";
  a.Run(UnlockCall(x)).wait();
  EXPECT_TRUE(Result(bWaits));
  b.Run(UnlockCall(x)).wait();
  b.Run(UnlockCall(y)).wait();
  EXPECT_FALSE(x.IsLocked());
  EXPECT_FALSE(y.IsLocked());
}

// b waits on x, which a holds, and c waits on y, which b holds. a asking for z, which c holds,
// would close the loop a, c, b, a, so it is refused.
TEST(CheckedRwLock, CycleThroughThirdThreadIsRefused) {
  CheckedRwLock& x = LeakedLock<CheckedRwLock>();
  CheckedRwLock& y = LeakedLock<CheckedRwLock>();
  CheckedRwLock& z = LeakedLock<CheckedRwLock>();
  Actor a, b, c;
  ASSERT_TRUE(Do(a, LockCall(x, RwLock::kWrite)));
  ASSERT_TRUE(Do(b, LockCall(y, RwLock::kWrite)));
  ASSERT_TRUE(Do(c, LockCall(z, RwLock::kWrite)));
  auto bWaitsX = b.Run(LockCall(x, RwLock::kRead));
  auto cWaitsY = c.Run(LockCall(y, RwLock::kRead));
  ASSERT_TRUE(Blocked(bWaitsX, x));
  ASSERT_TRUE(Blocked(cWaitsY, y));
  EXPECT_FALSE(Do(a, LockCall(z, RwLock::kWrite)));
  a.Run(UnlockCall(x)).wait();
  EXPECT_TRUE(Result(bWaitsX));
  b.Run(UnlockCall(x)).wait();
  b.Run(UnlockCall(y)).wait();
  EXPECT_TRUE(Result(cWaitsY));
  c.Run(UnlockCall(y)).wait();
  c.Run(UnlockCall(z)).wait();
}

// Both threads read x, so b never waits on a. a waiting for y, held by b, closes no cycle and is
// allowed to block.
TEST(CheckedRwLock, ReadersOfSharedLockDoNotCloseACycle) {
  CheckedRwLock& x = LeakedLock<CheckedRwLock>();
  CheckedRwLock& y = LeakedLock<CheckedRwLock>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(x, RwLock::kRead)));
  ASSERT_TRUE(Do(b, LockCall(y, RwLock::kWrite)));
  auto bReadsX = b.Run(LockCall(x, RwLock::kRead));
  ASSERT_TRUE(Result(bReadsX)) << "readers share";
  auto aWaitsY = a.Run(LockCall(y, RwLock::kRead));
  EXPECT_TRUE(Blocked(aWaitsY, y)) << "no cycle: a waits for b, b waits for nobody";
  b.Run(UnlockCall(y)).wait();
  EXPECT_TRUE(Result(aWaitsY));
  b.Run(UnlockCall(x)).wait();
  a.Run(UnlockCall(y)).wait();
  a.Run(UnlockCall(x)).wait();
}

// a reads x and writes y, while b reads x and waits for y. A write request on x by a must wait for
// b's read of x, but b waits for a, so it is refused.
TEST(CheckedRwLock, UpgradeRefusedWhenOtherReaderWaitsOnOurWriteLock) {
  CheckedRwLock& x = LeakedLock<CheckedRwLock>();
  CheckedRwLock& y = LeakedLock<CheckedRwLock>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(x, RwLock::kRead)));
  ASSERT_TRUE(Do(a, LockCall(y, RwLock::kWrite)));
  ASSERT_TRUE(Do(b, LockCall(x, RwLock::kRead)));
  auto bWaitsY = b.Run(LockCall(y, RwLock::kRead));
  ASSERT_TRUE(Blocked(bWaitsY, y));

  EXPECT_FALSE(Do(a, LockCall(x, RwLock::kWrite)));
  EXPECT_FALSE(x.IsLocked(true)) << "a refused upgrade leaves the read hold";
  a.Run(UnlockCall(y)).wait();
  EXPECT_TRUE(Result(bWaitsY));
  b.Run(UnlockCall(y)).wait();
  b.Run(UnlockCall(x)).wait();
  a.Run(UnlockCall(x)).wait();
  EXPECT_FALSE(x.IsLocked());
}

// a's upgrade waits for b's read hold. b upgrading too would wait on a's read hold and close a
// cycle, so it fails, and b keeps its read until it releases and lets a through.
TEST(CheckedRwLock, TwoReadersUpgradingAtOnceOneIsRefused) {
  CheckedRwLock& l = LeakedLock<CheckedRwLock>();
  Actor a, b;
  ASSERT_TRUE(Do(a, LockCall(l, RwLock::kRead)));
  ASSERT_TRUE(Do(b, LockCall(l, RwLock::kRead)));
  auto aUp = a.Run(UpgradeCall(l));
  ASSERT_TRUE(Blocked(aUp, l));
  EXPECT_FALSE(Do(b, UpgradeCall(l)));
  b.Run(UnlockCall(l)).wait();
  EXPECT_TRUE(Result(aUp));
  a.Run(UnlockCall(l)).wait();
  EXPECT_FALSE(l.IsLocked());
}

// Four threads run 2000 rounds each. (i + id) % 4 == 0 picks 500 write rounds per thread, so
// shared reaches 4 * 500 = 2000 only if writes never overlap. The other rounds nest two reads and
// release twice.
TEST(CheckedRwLock, ManyThreadsKeepCountsConsistent) {
  CheckedRwLock l;
  long shared = 0;
  auto work = [&l, &shared](int id) {
    for (int i = 0; i < 2000; ++i) {
      if ((i + id) % 4 == 0) {
        ASSERT_TRUE(l.Lock(RwLock::kWrite));
        ++shared;
      } else {
        ASSERT_TRUE(l.Lock(RwLock::kRead));
        ASSERT_TRUE(l.Lock(RwLock::kRead));
        l.Unlock();
      }
      l.Unlock();
    }
  };
  std::thread t1(work, 0), t2(work, 1), t3(work, 2), t4(work, 3);
  t1.join();
  t2.join();
  t3.join();
  t4.join();
  EXPECT_EQ(shared, 4 * 500);
  EXPECT_FALSE(l.IsLocked());
}
