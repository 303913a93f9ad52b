#include "base/rw_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "base/out_of_memory.h"

namespace {

void ReportSemError(const char* call, int err) {
  std::fprintf(stderr, "%s: %s\n", call, std::strerror(err));
}

void InitSemaphore(sem_t* sem) {
  if (sem_init(sem, 0, 0) != 0) ReportSemError("sem_init", errno);
}

}  // namespace

// ---- RwLock ----

RwLock::RwLock() {
  InitSemaphore(&entrySem_);
  InitSemaphore(&writerSem_);
}

RwLock::~RwLock() {
  sem_destroy(&entrySem_);
  sem_destroy(&writerSem_);
}

bool RwLock::Lock(LockType type, bool mayWait) {
  Guard g(guard_);
  return type == kWrite ? LockWrite(g, mayWait) : LockRead(g, mayWait);
}

bool RwLock::LockRead(Guard& g, bool mayWait) {
  if (writers_ == 0 && !writerWaiting_ && queued_ == 0) {
    ++readers_;
    ++stats_.readGrants;
    return true;
  }
  if (!mayWait || !PassEntryQueue(g)) return false;
  // Let the queued readers behind us in one after another.
  if (queued_ > 0) Post(&entrySem_, entryPosts_);
  ++readers_;
  ++stats_.readGrants;
  return true;
}

bool RwLock::LockWrite(Guard& g, bool mayWait) {
  bool anyHold = readers_ > 0 || writers_ > 0;
  if (!anyHold && !writerWaiting_ && queued_ == 0) {
    ++writers_;
    ++stats_.writeGrants;
    return true;
  }
  if (writerWaiting_ || queued_ > 0) {
    if (!mayWait || !PassEntryQueue(g)) return false;
  }
  if (readers_ > 0 || writers_ > 0) {
    if (!mayWait) return false;
    writerWaiting_ = true;
    bool woken = WaitFor(g, &writerSem_, writerPosts_);
    writerWaiting_ = false;
    if (!woken) return false;
  }
  ++writers_;
  ++stats_.writeGrants;
  return true;
}

bool RwLock::PassEntryQueue(Guard& g) {
  ++queued_;
  bool woken = WaitFor(g, &entrySem_, entryPosts_);
  --queued_;
  return woken;
}

bool RwLock::WaitFor(Guard& g, sem_t* sem, std::int64_t& posts) {
  ++waiting_;
  g.unlock();
  int rc = sem_wait(sem);
  int err = errno;
  g.lock();
  --waiting_;
  if (rc == 0) {
    --posts;
    return true;
  }
  ReportSemError("sem_wait", err);
  // An interrupted wait still succeeds when its post was already made.
  if (posts > 0 && sem_trywait(sem) == 0) {
    --posts;
    return true;
  }
  return false;
}

void RwLock::Post(sem_t* sem, std::int64_t& posts) {
  if (sem_post(sem) != 0) {
    ReportSemError("sem_post", errno);
    return;
  }
  ++posts;
}

bool RwLock::Upgrade() {
  Guard g(guard_);
  if (writerWaiting_ || queued_ > 0) {
    ++stats_.refusedUpgrades;
    return false;
  }
  return UpgradeHeld(g);
}

bool RwLock::ForcedUpgrade() {
  Guard g(guard_);
  return UpgradeHeld(g);
}

bool RwLock::UpgradeHeld(Guard& g) {
  ReleaseRead();
  ++stats_.upgrades;
  if (LockWrite(g, true)) return true;
  // The caller must not lose the read hold it came with.
  while (!LockRead(g, true)) {
  }
  return false;
}

void RwLock::Unlock() {
  std::lock_guard<std::mutex> g(guard_);
  if (writers_ > 0) {
    --writers_;
    if (writerWaiting_) {
      Post(&writerSem_, writerPosts_);
    } else if (queued_ > 0) {
      Post(&entrySem_, entryPosts_);
    }
    return;
  }
  ReleaseRead();
}

void RwLock::ReleaseRead() {
  if (readers_ == 0) return;
  --readers_;
  if (readers_ == 0 && writerWaiting_) Post(&writerSem_, writerPosts_);
}

bool RwLock::IsLocked(bool writeOnly) const {
  std::lock_guard<std::mutex> g(guard_);
  return writers_ > 0 || (!writeOnly && readers_ > 0);
}

std::int64_t RwLock::Waiters() const {
  std::lock_guard<std::mutex> g(guard_);
  return waiting_;
}

RwLock::Statistics RwLock::GetStatistics() const {
  std::lock_guard<std::mutex> g(guard_);
  return stats_;
}

// ---- CheckedRwLock: the process-wide registry of holds ----

namespace {

struct ThreadRecord;

}  // namespace

struct CheckedRwLock::HolderRecord {
  HolderRecord** lockHolders;  // head of the holder list of the lock concerned
  ThreadRecord* thread;        // the thread holding or waiting
  LockType type;               // asked for or held
  int count;                   // holds taken; 0 while the thread still waits
  HolderRecord* nextInLock;    // next record of the same lock
  HolderRecord* nextInThread;  // next record of the same thread
};

namespace {

using HolderRecord = CheckedRwLock::HolderRecord;

struct ThreadRecord {
  std::thread::id id;     // the thread
  std::uint32_t stamp;    // visit mark of the deadlock search
  HolderRecord* holders;  // its records, one per lock
  ThreadRecord* next;     // next thread in the registry
};

constexpr int kMaxSpare = 11;

// Every CheckedRwLock shares this; all its fields are guarded by `mutex`.
struct Registry {
  std::mutex mutex;
  ThreadRecord* threads = nullptr;       // threads holding or waiting for a lock
  std::uint32_t stampCounter = 0;        // last stamp handed out
  HolderRecord* spareHolders = nullptr;  // pool, linked by nextInLock
  int spareHolderCount = 0;
  ThreadRecord* spareThreads = nullptr;  // pool, linked by next
  int spareThreadCount = 0;
  int lockCount = 0;  // live CheckedRwLock objects
};

// Never destroyed: locks inside other static objects (cached tables) may be
// destroyed at exit after any static registry would be.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

template <typename T>
T* TakeSpare(T*& pool, int& count, T* T::*link) {
  if (!pool) {
    T* fresh = new (std::nothrow) T();
    if (!fresh) ThrowOutOfMemory();
    return fresh;
  }
  T* record = pool;
  pool = record->*link;
  --count;
  return record;
}

template <typename T>
void GiveSpare(T* record, T*& pool, int& count, T* T::*link) {
  if (count >= kMaxSpare) {
    delete record;
    return;
  }
  record->*link = pool;
  pool = record;
  ++count;
}

template <typename T>
void FreePool(T*& pool, int& count, T* T::*link) {
  while (pool) {
    T* next = pool->*link;
    delete pool;
    pool = next;
  }
  count = 0;
}

template <typename T>
void Unlink(T*& head, T* item, T* T::*link) {
  for (T** p = &head; *p; p = &((*p)->*link)) {
    if (*p == item) {
      *p = item->*link;
      return;
    }
  }
}

ThreadRecord* FindThread(Registry& r) {
  std::thread::id self = std::this_thread::get_id();
  for (ThreadRecord* t = r.threads; t; t = t->next) {
    if (t->id == self) return t;
  }
  return nullptr;
}

ThreadRecord* AddThread(Registry& r) {
  ThreadRecord* t = TakeSpare(r.spareThreads, r.spareThreadCount, &ThreadRecord::next);
  *t = ThreadRecord{std::this_thread::get_id(), 0, nullptr, r.threads};
  r.threads = t;
  return t;
}

HolderRecord* RecordOf(HolderRecord* lockHolders, const ThreadRecord* thread) {
  if (!thread) return nullptr;
  for (HolderRecord* h = lockHolders; h; h = h->nextInLock) {
    if (h->thread == thread) return h;
  }
  return nullptr;
}

HolderRecord* AddHolder(Registry& r, HolderRecord*& lockHolders, ThreadRecord* thread,
                        RwLock::LockType type) {
  HolderRecord* h = TakeSpare(r.spareHolders, r.spareHolderCount, &HolderRecord::nextInLock);
  *h = HolderRecord{&lockHolders, thread, type, 0, lockHolders, thread->holders};
  lockHolders = h;
  thread->holders = h;
  return h;
}

void RemoveHolder(Registry& r, HolderRecord* h) {
  ThreadRecord* t = h->thread;
  Unlink(*h->lockHolders, h, &HolderRecord::nextInLock);
  Unlink(t->holders, h, &HolderRecord::nextInThread);
  GiveSpare(h, r.spareHolders, r.spareHolderCount, &HolderRecord::nextInLock);
  if (t->holders) return;
  Unlink(r.threads, t, &ThreadRecord::next);
  GiveSpare(t, r.spareThreads, r.spareThreadCount, &ThreadRecord::next);
}

std::uint32_t NextStamp(Registry& r) {
  if (r.stampCounter == UINT32_MAX) {
    for (ThreadRecord* t = r.threads; t; t = t->next) t->stamp = 0;
    r.stampCounter = 0;
  }
  return ++r.stampCounter;
}

// True when thread `t`, directly or through the threads it waits behind, waits
// for a lock that `q` holds in a conflicting way.
bool WaitsOn(ThreadRecord* t, const ThreadRecord* q, std::uint32_t stamp) {
  t->stamp = stamp;
  for (HolderRecord* w = t->holders; w; w = w->nextInThread) {
    if (w->count != 0) continue;
    HolderRecord* held = RecordOf(*w->lockHolders, q);
    if (held && held->count > 0 && (w->type == RwLock::kWrite || held->type == RwLock::kWrite)) {
      return true;
    }
    for (HolderRecord* o = *w->lockHolders; o; o = o->nextInLock) {
      if (o->thread->stamp != stamp && WaitsOn(o->thread, q, stamp)) return true;
    }
  }
  return false;
}

bool WouldDeadlock(Registry& r, ThreadRecord* q, HolderRecord* lockHolders, bool writersOnly) {
  std::uint32_t stamp = NextStamp(r);
  q->stamp = stamp;
  for (HolderRecord* h = lockHolders; h; h = h->nextInLock) {
    if (writersOnly && h->type != RwLock::kWrite) continue;
    if (h->thread->stamp != stamp && WaitsOn(h->thread, q, stamp)) return true;
  }
  return false;
}

}  // namespace

// ---- CheckedRwLock ----

CheckedRwLock::CheckedRwLock() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  ++r.lockCount;
}

CheckedRwLock::~CheckedRwLock() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mutex);
  while (holders_) RemoveHolder(r, holders_);
  if (--r.lockCount > 0) return;
  FreePool(r.spareHolders, r.spareHolderCount, &HolderRecord::nextInLock);
  FreePool(r.spareThreads, r.spareThreadCount, &ThreadRecord::next);
}

bool CheckedRwLock::Lock(LockType type, bool mayWait) {
  Registry& r = TheRegistry();
  std::unique_lock<std::mutex> g(r.mutex);
  ThreadRecord* self = FindThread(r);
  if (HolderRecord* own = RecordOf(holders_, self)) {
    if (type == kRead || own->type == kWrite) {
      ++own->count;
      return true;
    }
    g.unlock();
    if (!Upgrade()) return false;
    g.lock();
    ++own->count;
    return true;
  }
  // A thread that holds nothing cannot close a cycle.
  if (self && WouldDeadlock(r, self, holders_, type == kRead)) return false;
  if (!self) self = AddThread(r);
  HolderRecord* h = AddHolder(r, holders_, self, type);
  g.unlock();
  bool granted = RwLock::Lock(type, mayWait);
  g.lock();
  if (granted) {
    h->count = 1;
  } else {
    RemoveHolder(r, h);
  }
  return granted;
}

bool CheckedRwLock::Upgrade() {
  Registry& r = TheRegistry();
  std::unique_lock<std::mutex> g(r.mutex);
  ThreadRecord* self = FindThread(r);
  HolderRecord* own = RecordOf(holders_, self);
  if (!own || own->count == 0) return false;
  if (own->type == kWrite) return true;
  own->type = kWrite;
  if (WouldDeadlock(r, self, holders_, false)) {
    own->type = kRead;
    return false;
  }
  // Seen as waiting by the other threads' searches while the upgrade waits.
  int count = own->count;
  own->count = 0;
  g.unlock();
  bool upgraded = ForcedUpgrade();
  g.lock();
  own->count = count;
  if (!upgraded) own->type = kRead;
  return upgraded;
}

void CheckedRwLock::Unlock() {
  Registry& r = TheRegistry();
  std::unique_lock<std::mutex> g(r.mutex);
  HolderRecord* own = RecordOf(holders_, FindThread(r));
  if (!own || own->count == 0) return;
  if (--own->count > 0) return;
  RemoveHolder(r, own);
  g.unlock();
  RwLock::Unlock();
}
