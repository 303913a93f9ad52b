// CriticalSection: the engine's re-entrant lock. The owning thread may lock
// it again without blocking; an unlock by any other thread is ignored.
#pragma once

#include <pthread.h>

#include <atomic>

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Lock();
  void Unlock();

  // For inspection: some thread holds the lock; threads blocked in Lock.
  bool IsLocked() const { return count_ > 0; }
  int Waiters() const { return waiters_; }

 private:
  pthread_mutex_t mutex_;         // held while count_ > 0
  std::atomic<pthread_t> owner_;  // valid only while count_ > 0
  std::atomic<int> count_;        // nesting depth; changed only by the owner
  std::atomic<int> waiters_{0};   // threads waiting for the mutex
};

// Locks `section` for its own lifetime when `lock` is set.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection* section, bool lock = true);
  ~CriticalSectionGuard();
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection* section_;  // null when nothing was locked
};
