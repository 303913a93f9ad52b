/*
 * Implements a re-entrant lock on a pthread mutex, tracking the owner and nesting depth beside it.
 * The guard locks and unlocks it by scope.
 */
#include "base/critical_section.h"

#include <cstdio>

CriticalSection::CriticalSection() : owner_(pthread_t()), count_(0) {
  pthread_mutex_init(&mutex_, nullptr);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex_); }

// Only the owner itself can find itself recorded as owner, so the checks
// below need no mutex.
void CriticalSection::Lock() {
  if (count_ > 0 && pthread_equal(owner_, pthread_self())) {
    ++count_;
    return;
  }
  // Counted before blocking, so Waiters reports threads stuck in the mutex.
  ++waiters_;
  if (pthread_mutex_lock(&mutex_) != 0)
    std::perror("In CCriticalSection lock(): could not lock mutex");
  --waiters_;
  owner_ = pthread_self();
  count_ = 1;
}

void CriticalSection::Unlock() {
  if (count_ == 0 || !pthread_equal(owner_, pthread_self())) return;
  // For example, Lock, Lock, Unlock leaves count 1 and the mutex held; only the second Unlock
  // releases it.
  if (--count_ > 0) return;
  owner_ = pthread_t();
  if (pthread_mutex_unlock(&mutex_) != 0)
    std::perror("In CCriticalSection unlock(): could not unlock mutex");
}

CriticalSectionGuard::CriticalSectionGuard(CriticalSection* section, bool lock)
    : section_(lock ? section : nullptr) {
  if (section_) section_->Lock();
}

CriticalSectionGuard::~CriticalSectionGuard() {
  if (section_) section_->Unlock();
}
