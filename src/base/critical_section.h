// CCriticalSection: the engine's re-entrant lock. The owning thread may lock
// it again without blocking; an unlock by any other thread is ignored.
#pragma once

#include <pthread.h>

#include <atomic>

class CCriticalSection {
 public:
  CCriticalSection();
  ~CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Lock();
  void Unlock();

 private:
  pthread_mutex_t mutex_;         // held while count_ > 0
  std::atomic<pthread_t> owner_;  // valid only while count_ > 0
  std::atomic<int> count_;        // nesting depth; changed only by the owner
};

// Locks `section` for its own lifetime when `lock` is set.
class CCriticalSectionGuard {
 public:
  explicit CCriticalSectionGuard(CCriticalSection* section, bool lock = true);
  ~CCriticalSectionGuard();
  CCriticalSectionGuard(const CCriticalSectionGuard&) = delete;
  CCriticalSectionGuard& operator=(const CCriticalSectionGuard&) = delete;

 private:
  CCriticalSection* section_;  // null when nothing was locked
};
