// Reader-writer locks for shared structures.
//
// RwLock: many readers or one writer, with a fair entry queue: once a writer
// waits or threads are queued, new arrivals queue behind them. Not re-entrant;
// holds are not tied to threads (Unlock releases the write hold if one exists,
// else one read hold).
//
// CheckedRwLock: the same lock with per-thread re-entry and deadlock refusal. Each
// thread's holds are recorded; a request that would close a wait cycle among
// CheckedRwLock locks is refused (Lock/Upgrade return false) instead of blocking.
// Every hold must be released by the thread that took it, as often as taken.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <mutex>

class RwLock {
 public:
  enum LockType { kRead = 0, kWrite = 1 };

  // Counters kept for inspection only.
  struct Statistics {
    std::int64_t writeGrants = 0;
    std::int64_t readGrants = 0;
    std::int64_t upgrades = 0;
    std::int64_t refusedUpgrades = 0;
  };

  RwLock();
  virtual ~RwLock();
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  // True when granted. With `mayWait` clear it never blocks. A wait broken by
  // a signal fails unless the post it waited for had already been made.
  virtual bool Lock(LockType type, bool mayWait = true);
  // Turns the caller's read hold into a write hold (waiting for it); refused
  // (false, read hold kept) while a writer waits or threads are queued. The
  // read hold is given up before the write hold is taken.
  virtual bool Upgrade();
  virtual void Unlock();
  // A write hold exists, or (unless `writeOnly`) any hold.
  virtual bool IsLocked(bool writeOnly = false) const;

  Statistics GetStatistics() const;
  // Threads committed to waiting for this lock (for inspection).
  std::int64_t Waiters() const;

 protected:
  // Upgrade without the refusal test. False only when a signal broke the wait
  // for the write hold; the read hold is then taken back.
  bool ForcedUpgrade();

 private:
  using Guard = std::unique_lock<std::mutex>;
  bool LockRead(Guard& g, bool mayWait);
  bool LockWrite(Guard& g, bool mayWait);
  bool PassEntryQueue(Guard& g);
  bool UpgradeHeld(Guard& g);
  bool WaitFor(Guard& g, sem_t* sem, std::int64_t& posts);
  void Post(sem_t* sem, std::int64_t& posts);
  void ReleaseRead();

  mutable std::mutex guard_;      // protects every field below
  std::int64_t readers_ = 0;      // read holds granted
  bool writerWaiting_ = false;    // a writer past the entry queue waits on writerSem_
  std::int64_t writers_ = 0;      // write holds granted (0 or 1)
  std::int64_t queued_ = 0;       // threads blocked in the entry queue
  sem_t entrySem_;                // the entry queue
  sem_t writerSem_;               // where the one waiting writer blocks
  Statistics stats_;              // grant and upgrade counters
  std::int64_t writerPosts_ = 0;  // posts to writerSem_ not yet consumed
  std::int64_t entryPosts_ = 0;   // posts to entrySem_ not yet consumed
  std::int64_t waiting_ = 0;      // threads between deciding to wait and waking
};

class CheckedRwLock : public RwLock {
 public:
  CheckedRwLock();
  ~CheckedRwLock() override;

  // Re-entrant for the calling thread: a repeated read (or write while holding
  // write) only counts; write while holding read upgrades. A new request that
  // would close a wait cycle is refused at once.
  bool Lock(LockType type, bool mayWait = true) override;
  // Upgrades the caller's read hold; refused when it would close a wait cycle.
  // The write hold then lasts until the caller's outermost hold is released.
  bool Upgrade() override;
  // Releases one hold of the calling thread; a thread without a hold is ignored.
  void Unlock() override;

  struct HolderRecord;  // one thread's interest in one lock (registry-private)

 private:
  HolderRecord* holders_ = nullptr;  // threads holding or waiting for this lock
};
