// TCache: a keyed cache of costly loaded items (templates, tables, searches)
// shared by all threads, and TCacheLocker, through which code uses one item.
//
// The cache owns its items. Each use of an item is counted; an item in use is
// never closed, evicted or reloaded. The capacity is soft: when every item is
// in use the cache grows beyond it, and shrinks again as items are returned.
// Keys compare without regard to case. Every operation, including loading and
// closing an item, runs under the cache's own lock held for writing.
//
// What an Item must provide:
//   Item();  bool Open(const char* key, OpenParameters* params);
//   void Close(int mode);   // 1 keeps changes, 0 discards; destroyed after
//   const char* Path() const;  // the key it was opened with
//   optionally bool IsValid(); // asked while unused; false reloads the item
// OpenParameters must have an int member `resultCode`, set by a failed Open.
// Items derived from RwLock are locked by TCacheLocker; others offer read only.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/rw_lock.h"
#include "base/result_codes.h"
#include "base/sandbox_access.h"
#include "base/text_util.h"

// What a cache holds and how often it had what was asked for, read together.
struct CacheCounts {
  int capacity = 0;
  int items = 0;
  long long hits = 0;    // gets answered by a loaded item
  long long misses = 0;  // gets that had to load (whether or not the load worked)
};

template <class Item, class Key, class OpenParameters>
class TCache {
 public:
  explicit TCache(int capacity) : capacity_(capacity) { head_.prev = head_.next = &head_; }
  // Closes every item, keeping changes.
  ~TCache() {
    while (head_.next != &head_) Destroy(head_.next, 1);
  }
  TCache(const TCache&) = delete;
  TCache& operator=(const TCache&) = delete;

  // The item for `key`, loaded when needed, with one more use counted; null
  // for an empty key or an item that cannot be opened (code in `params`).
  Item* GetItem(const Key& key, OpenParameters* params) {
    CacheLock lock(lock_);
    const char* text = KeyText(key);
    if (!*text) return nullptr;
    if (ItemRef* ref = Find(text)) {
      if (ref->useCount > 0 || Valid(ref->item.get())) {
        ++hits_;
        return Use(ref);
      }
      FlushNoCr(ref, 1);
    }
    ++misses_;
    return Load(text, params);
  }

  // The item for `key` if it is loaded, with one more use counted; else null.
  Item* FindItem(const Key& key) {
    CacheLock lock(lock_);
    ItemRef* ref = Find(KeyText(key));
    return ref ? Use(ref) : nullptr;
  }

  // Counts one use of the item off; an item over capacity may then be evicted.
  void ReturnItem(const Key& key) {
    CacheLock lock(lock_);
    ItemRef* ref = Find(KeyText(key));
    if (!ref || ref->useCount == 0) return;
    MoveToRecentEnd(ref);
    if (--ref->useCount > 0) return;
    ++unusedCount_;
    if (itemCount_ > capacity_) EvictLeastRecent();
  }

  // Closes the item for `key` with `mode` unless it is in use.
  void Flush(const Key& key, int mode) {
    CacheLock lock(lock_);
    if (ItemRef* ref = Find(KeyText(key))) FlushNoCr(ref, mode);
  }

  // Closes (keeping changes) every unused item the current thread may access.
  void FlushAll() {
    CacheLock lock(lock_);
    for (ItemRef* ref = head_.next; ref != &head_;) {
      ItemRef* next = ref->next;
      if (CheckFileAccess(ref->item->Path(), false, false)) FlushNoCr(ref, 1);
      ref = next;
    }
  }

  // Calls `fn(Item*)` for every loaded item, least recent first, until it
  // returns false. The cache lock is not held during the calls; each item is
  // held (counted in use) while `fn` runs on it.
  template <class Fn>
  void ForEach(Fn fn) {
    std::vector<std::string> paths;
    {
      CacheLock lock(lock_);
      for (ItemRef* ref = head_.next; ref != &head_; ref = ref->next) {
        paths.emplace_back(ref->item->Path());
      }
    }
    for (const std::string& path : paths) {
      Key key(path.c_str());
      Item* item = FindItem(key);
      if (!item) continue;
      bool goOn = fn(item);
      ReturnItem(key);
      if (!goOn) return;
    }
  }

  // For the status page; taken under the cache lock like every operation.
  CacheCounts Counts() {
    CacheLock lock(lock_);
    return {capacity_, itemCount_, hits_, misses_};
  }

  int Capacity() const { return capacity_; }
  int ItemCount() const { return itemCount_; }
  int UnusedCount() const { return unusedCount_; }

 private:
  // One cached item: its place in the recency list and its use count.
  struct ItemRef {
    ItemRef* prev = nullptr;
    ItemRef* next = nullptr;
    std::unique_ptr<Item> item;
    int useCount = 0;
  };

  // Holds the cache lock for writing for one operation, also when an
  // exception (a PageEnd for exhausted memory) passes.
  class CacheLock {
   public:
    explicit CacheLock(RwLock& lock) : lock_(lock) { lock_.Lock(RwLock::kWrite); }
    ~CacheLock() { lock_.Unlock(); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

   private:
    RwLock& lock_;
  };

  static const char* KeyText(const Key& key) { return key.IsNull() ? "" : key.c_str(); }

  // The table is ordered by key, descending, ignoring case.
  static bool After(const ItemRef* ref, const char* key) {
    return TextCompare(ref->item->Path(), key) > 0;
  }

  typename std::vector<ItemRef*>::iterator Position(const char* key) {
    return std::lower_bound(table_.begin(), table_.end(), key, After);
  }

  ItemRef* Find(const char* key) {
    auto it = Position(key);
    return it != table_.end() && TextCompare((*it)->item->Path(), key) == 0 ? *it : nullptr;
  }

  static bool Valid(Item* item) {
    if constexpr (requires { item->IsValid(); }) {
      return item->IsValid();
    } else {
      return true;
    }
  }

  Item* Use(ItemRef* ref) {
    if (ref->useCount++ == 0) --unusedCount_;
    MoveToRecentEnd(ref);
    return ref->item.get();
  }

  Item* Load(const char* key, OpenParameters* params) {
    if (unusedCount_ > 0 && itemCount_ >= capacity_) EvictLeastRecent();
    auto ref = std::make_unique<ItemRef>();
    ref->item = std::make_unique<Item>();
    if (!ref->item->Open(key, params)) return nullptr;
    ItemRef* added = ref.release();
    table_.insert(Position(added->item->Path()), added);
    added->useCount = 1;
    LinkAtRecentEnd(added);
    ++itemCount_;
    return added->item.get();
  }

  void EvictLeastRecent() {
    for (ItemRef* ref = head_.next; ref != &head_; ref = ref->next) {
      if (ref->useCount == 0) {
        FlushNoCr(ref, 1);
        return;
      }
    }
  }

  void FlushNoCr(ItemRef* ref, int mode) {
    if (!ref || ref->useCount > 0) return;
    --unusedCount_;
    Destroy(ref, mode);
  }

  void Destroy(ItemRef* ref, int mode) {
    --itemCount_;
    Unlink(ref);
    table_.erase(std::find(Position(ref->item->Path()), table_.end(), ref));
    ref->item->Close(mode);
    delete ref;
  }

  static void Unlink(ItemRef* ref) {
    ref->prev->next = ref->next;
    ref->next->prev = ref->prev;
  }

  void LinkAtRecentEnd(ItemRef* ref) {
    ref->prev = head_.prev;
    ref->next = &head_;
    head_.prev->next = ref;
    head_.prev = ref;
  }

  void MoveToRecentEnd(ItemRef* ref) {
    Unlink(ref);
    LinkAtRecentEnd(ref);
  }

  int capacity_;                 // items the cache tries not to exceed
  int itemCount_ = 0;            // items in the cache
  int unusedCount_ = 0;          // items whose use count is 0
  long long hits_ = 0;           // GetItem answered from the cache
  long long misses_ = 0;         // GetItem had to load
  RwLock lock_;                    // taken for writing around every operation
  std::vector<ItemRef*> table_;  // owned item references, sorted by key
  ItemRef head_;                 // recency list sentinel: next is least recent, prev most recent
};

// Holds at most one item of a cache, and the item's lock, until ReturnItem
// or destruction. Not shared between threads.
template <class Item, class Key, class OpenParameters>
class TCacheLocker {
 public:
  using Cache = TCache<Item, Key, OpenParameters>;
  enum LockState { kNone = 0, kWriteHeld = 1, kReadHeld = 2 };

  explicit TCacheLocker(Cache& cache) : cache_(cache) {}
  ~TCacheLocker() { ReturnItem(); }
  TCacheLocker(const TCacheLocker&) = delete;
  TCacheLocker& operator=(const TCacheLocker&) = delete;

  // Gives back any held item, then gets the item for `key` and takes its lock
  // of `type`. Null when the key is empty, the item cannot be opened, or the
  // lock is refused (code kLockRefused in `params`). Items without a lock
  // of their own grant read only.
  Item* GetItemAndLock(const Key& key, OpenParameters* params, RwLock::LockType type) {
    if (key.IsNull() || !*key.c_str()) return nullptr;
    ReturnItem();
    Item* item = cache_.GetItem(key, params);
    if (!item) return nullptr;
    if (!TakeLock(item, type)) {
      cache_.ReturnItem(key);
      params->resultCode = kLockRefused;
      return nullptr;
    }
    item_ = item;
    key_ = key;
    lockState_ = type == RwLock::kWrite ? kWriteHeld : kReadHeld;
    return item;
  }

  // Releases the item's lock and gives the item back to the cache.
  void ReturnItem() {
    if (!item_) return;
    if constexpr (std::is_base_of_v<RwLock, Item>) item_->Unlock();
    lockState_ = kNone;
    item_ = nullptr;
    cache_.ReturnItem(key_);
  }

  Item* HeldItem() const { return item_; }
  LockState GetLockState() const { return lockState_; }

 private:
  static bool TakeLock(Item* item, RwLock::LockType type) {
    if constexpr (std::is_base_of_v<RwLock, Item>) {
      return item->Lock(type, true);
    } else {
      return type == RwLock::kRead;
    }
  }

  Cache& cache_;                 // the cache the item comes from
  Item* item_ = nullptr;         // the held item, or null
  LockState lockState_ = kNone;  // lock held on the item
  Key key_;                      // key the item was got by
};
