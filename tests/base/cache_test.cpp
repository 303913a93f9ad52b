/*
 * Tests TCache and TCacheLocker using fake item classes that log their opens and closes into a
 * Journal, which each CacheTest hooks up through gJournal. Together the tests pin down the cache's
 * rules. Items stay held until returned, and held items are never closed, even past capacity. The
 * least recently used unused item is evicted first, invalid unused items are reopened, keys ignore
 * case, and failed opens cache nothing. The locker tests cover granted and refused locks, and a
 * threaded test checks that concurrent holders each receive the item for their own key.
 */
#include "base/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/strings.h"

namespace {

struct FakeParams {
  int resultCode = 0;
};

// What happened to the fake items, in order: "open X", "close X mode".
struct Journal {
  std::vector<std::string> events;
  std::map<std::string, bool> invalid;  // paths whose items report invalid
  std::map<std::string, bool> missing;  // paths that fail to open
};
// FakeItem reaches its journal only through this pointer, which SetUp and TearDown set around each
// CacheTest, so FakeItem works only inside one.
Journal* gJournal = nullptr;

class FakeItem {
 public:
  bool Open(const char* path, FakeParams* params) {
    // operator[] adds a false entry for an unknown path, so any path not marked missing opens; -2
    // is what the failed-open test expects back in params.
    if (gJournal->missing[path]) {
      params->resultCode = -2;
      return false;
    }
    path_ = path;
    gJournal->events.push_back("open " + path_);
    return true;
  }
  // The mode is logged so tests can tell Flush's mode from the 1 that eviction and FlushAll pass.
  void Close(int mode) {
    gJournal->events.push_back("close " + path_ + " " + std::to_string(mode));
  }
  bool IsValid() { return !gJournal->invalid[path_]; }
  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// An item with its own lock, as database tables have; the item "refuse"
// refuses every lock, as a lock that would deadlock does.
class LockedItem : public CheckedRwLock {
 public:
  bool Open(const char* path, FakeParams*) {
    path_ = path;
    return true;
  }
  void Close(int) {}
  const char* Path() const { return path_.c_str(); }
  // Only the path "refuse" is refused; every other lock goes to the real CheckedRwLock.
  bool Lock(LockType type, bool mayWait) override {
    return path_ != "refuse" && CheckedRwLock::Lock(type, mayWait);
  }

 private:
  std::string path_;
};

// Opens always succeed; only the number of opens is kept (thread-safe).
std::atomic<int> gOpens{0};
// Used from several threads, so it touches no journal and counts opens atomically.
class PlainItem {
 public:
  bool Open(const char* path, FakeParams*) {
    ++gOpens;
    path_ = path;
    return true;
  }
  void Close(int) {}
  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
};

using FakeCache = TCache<FakeItem, String, FakeParams>;
using FakeLocker = TCacheLocker<FakeItem, String, FakeParams>;

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override { gJournal = &journal_; }
  void TearDown() override { gJournal = nullptr; }

  // Events since the last call.
  std::vector<std::string> Events() {
    // Swapping empties the journal, so each call sees only what happened since the previous one.
    std::vector<std::string> e;
    e.swap(journal_.events);
    return e;
  }

  FakeItem* Get(FakeCache& cache, const char* key) {
    FakeParams params;
    return cache.GetItem(String(key), &params);
  }

  Journal journal_;
};

using Ev = std::vector<std::string>;

TEST_F(CacheTest, CapacityOneEvictsOnlyWhenReturned) {
  FakeCache cache(1);
  ASSERT_NE(Get(cache, "A"), nullptr);
  cache.ReturnItem("A");
  // With capacity 1, the returned A is closed before B opens.
  ASSERT_NE(Get(cache, "B"), nullptr);
  EXPECT_EQ(Events(), (Ev{"open A", "close A 1", "open B"}));

  // A held while B is still held: the cache grows to two.
  ASSERT_NE(Get(cache, "A"), nullptr);
  EXPECT_EQ(cache.ItemCount(), 2);
  EXPECT_EQ(Events(), (Ev{"open A"}));
  cache.ReturnItem("A");
  EXPECT_EQ(Events(), (Ev{"close A 1"})) << "over capacity: the unused one goes";
  EXPECT_EQ(cache.ItemCount(), 1);
  // Returning B leaves it cached, because one item is within capacity.
  cache.ReturnItem("B");
  EXPECT_EQ(cache.ItemCount(), 1);
  EXPECT_EQ(cache.UnusedCount(), 1);
}

TEST_F(CacheTest, EvictsLeastRecentlyUsedUnusedItem) {
  FakeCache cache(3);
  for (const char* key : {"A", "B", "C"}) {
    Get(cache, key);
    cache.ReturnItem(key);
  }
  // Use order is now B, C, A, so B is the oldest unused item when D needs room.
  Get(cache, "A");  // A becomes most recent
  cache.ReturnItem("A");
  Events();
  Get(cache, "D");
  EXPECT_EQ(Events(), (Ev{"close B 1", "open D"}));
  Get(cache, "C");  // held, so not evictable
  // D and C are both held and never returned, so A is the only unused item left to evict for E.
  Get(cache, "E");
  EXPECT_EQ(Events(), (Ev{"close A 1", "open E"}));
  EXPECT_EQ(cache.ItemCount(), 3);
}

TEST_F(CacheTest, ItemsInUseAreNeverEvictedOrReloaded) {
  FakeCache cache(2);
  FakeItem* a = Get(cache, "A");
  FakeItem* b = Get(cache, "B");
  journal_.invalid["A"] = true;
  // A now has two holds, so it needs two returns before the cache can close it.
  EXPECT_EQ(Get(cache, "A"), a) << "in use: validity is not asked";
  Get(cache, "C");
  Get(cache, "D");
  // Capacity 2 does not limit held items: four are open at once.
  EXPECT_EQ(cache.ItemCount(), 4);
  EXPECT_EQ(Events(), (Ev{"open A", "open B", "open C", "open D"}));

  cache.ReturnItem("A");
  EXPECT_EQ(Events(), Ev{}) << "A is still held once";
  cache.ReturnItem("A");
  // Once unused, A is over capacity and is closed at once; B is still held and comes back
  // unchanged.
  EXPECT_EQ(Events(), (Ev{"close A 1"}));
  EXPECT_EQ(cache.ItemCount(), 3);
  EXPECT_EQ(Get(cache, "B"), b);
}

TEST_F(CacheTest, InvalidUnusedItemIsReloaded) {
  FakeCache cache(5);
  Get(cache, "A");
  cache.ReturnItem("A");
  journal_.invalid["A"] = true;
  ASSERT_NE(Get(cache, "A"), nullptr);
  // The invalid item is closed and reopened under the same key, and the new one is held, so
  // nothing is left unused.
  EXPECT_EQ(Events(), (Ev{"open A", "close A 1", "open A"}));
  EXPECT_EQ(cache.ItemCount(), 1);
  EXPECT_EQ(cache.UnusedCount(), 0);
}

TEST_F(CacheTest, KeysIgnoreCase) {
  FakeCache cache(5);
  FakeItem* a = Get(cache, "/Web/Page.tpl");
  // Different spellings find the same item, and two returns in other spellings release both holds.
  EXPECT_EQ(Get(cache, "/WEB/page.TPL"), a);
  cache.ReturnItem("/web/page.tpl");
  cache.ReturnItem("/web/PAGE.tpl");
  EXPECT_EQ(cache.ItemCount(), 1);
  EXPECT_EQ(cache.UnusedCount(), 1);
}

TEST_F(CacheTest, ManyKeysStayFindable) {
  FakeCache cache(100);
  std::vector<std::string> keys;
  // 37 and 60 share no factor, so the 60 keys are all distinct but come in a scrambled order (k0,
  // k37, k14, ...).
  for (int i = 0; i < 60; ++i) keys.push_back("k" + std::to_string((i * 37) % 60));
  for (const std::string& k : keys) Get(cache, k.c_str());
  for (const std::string& k : keys) EXPECT_NE(cache.FindItem(k), nullptr) << k;
  EXPECT_EQ(cache.FindItem("nothing"), nullptr);
  EXPECT_EQ(cache.ItemCount(), 60);
}

TEST_F(CacheTest, EmptyKeyAndFailedOpenGiveNullAndCacheNothing) {
  FakeCache cache(5);
  EXPECT_EQ(Get(cache, ""), nullptr);
  FakeParams params;
  // A default-constructed String is treated like the empty key.
  EXPECT_EQ(cache.GetItem(String(), &params), nullptr);
  journal_.missing["gone"] = true;
  EXPECT_EQ(cache.GetItem("gone", &params), nullptr);
  // The failing item's result code reaches the caller's params.
  EXPECT_EQ(params.resultCode, -2);
  EXPECT_EQ(cache.ItemCount(), 0);
  journal_.missing["gone"] = false;
  // A failure is not remembered: the next get opens the item again.
  EXPECT_NE(Get(cache, "gone"), nullptr) << "the next get tries again";
}

TEST_F(CacheTest, FlushClosesOnlyUnusedItems) {
  FakeCache cache(5);
  Get(cache, "A");
  Get(cache, "B");
  cache.ReturnItem("B");
  Get(cache, "C");
  cache.ReturnItem("C");
  Events();
  // Flush of the held A does nothing; Flush of the unused B closes it with the mode given.
  cache.Flush("A", 0);
  cache.Flush("B", 0);
  EXPECT_EQ(Events(), (Ev{"close B 0"}));
  cache.FlushAll();
  // FlushAll closes C but keeps the held A until it is returned.
  EXPECT_EQ(Events(), (Ev{"close C 1"}));
  EXPECT_EQ(cache.ItemCount(), 1);
  cache.ReturnItem("A");
  cache.FlushAll();
  EXPECT_EQ(cache.ItemCount(), 0);
  EXPECT_EQ(cache.UnusedCount(), 0);
}

TEST_F(CacheTest, ForEachVisitsLeastRecentFirstAndStops) {
  FakeCache cache(5);
  for (const char* key : {"A", "B", "C"}) {
    Get(cache, key);
    cache.ReturnItem(key);
  }
  std::vector<std::string> seen;
  cache.ForEach([&seen](FakeItem* item) {
    seen.push_back(item->Path());
    // Returning false stops the walk: the callback returns true after A and false after B, so C is
    // never visited.
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (Ev{"A", "B"}));
  EXPECT_EQ(cache.UnusedCount(), 3) << "each item is given back";
}

TEST_F(CacheTest, DestructionClosesEverything) {
  {
    FakeCache cache(5);
    Get(cache, "A");
    Get(cache, "B");
    cache.ReturnItem("B");
    Events();
  }
  // Both the held A and the unused B are closed: one close event each.
  EXPECT_EQ(Events().size(), 2u);
}

TEST_F(CacheTest, LockerWithoutItemLockGrantsReadOnly) {
  FakeCache cache(5);
  FakeParams params;
  {
    FakeLocker holder(cache);
    // FakeItem has no lock of its own, so only read access is granted; the write request fails
    // with kLockRefused.
    EXPECT_EQ(holder.GetItemAndLock("A", &params, RwLock::kWrite), nullptr);
    EXPECT_EQ(params.resultCode, kLockRefused);
    EXPECT_EQ(cache.UnusedCount(), 1) << "the refused item goes back";

    FakeItem* a = holder.GetItemAndLock("A", &params, RwLock::kRead);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(holder.GetLockState(), FakeLocker::kReadHeld);
    EXPECT_EQ(cache.UnusedCount(), 0);

    // A second get gives the first item back.
    EXPECT_NE(holder.GetItemAndLock("B", &params, RwLock::kRead), nullptr);
    EXPECT_EQ(cache.UnusedCount(), 1);
    // An empty key gives null, and B is still returned when the locker is destroyed.
    EXPECT_EQ(holder.GetItemAndLock("", &params, RwLock::kRead), nullptr);
  }
  EXPECT_EQ(cache.UnusedCount(), 2) << "destruction returns the item";
}

TEST(CacheLocker, ItemLockIsTakenReleasedOrRefused) {
  using Cache = TCache<LockedItem, String, FakeParams>;
  using Locker = TCacheLocker<LockedItem, String, FakeParams>;
  Cache cache(5);
  FakeParams params;
  Locker writer(cache);
  LockedItem* item = writer.GetItemAndLock("T", &params, RwLock::kWrite);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(writer.GetLockState(), Locker::kWriteHeld);
  EXPECT_TRUE(item->IsLocked(true));
  // ReturnItem releases the item's write lock as well as the locker's state.
  writer.ReturnItem();
  EXPECT_FALSE(item->IsLocked());
  EXPECT_EQ(writer.GetLockState(), Locker::kNone);

  EXPECT_EQ(writer.GetItemAndLock("refuse", &params, RwLock::kRead), nullptr);
  EXPECT_EQ(params.resultCode, kLockRefused);
  EXPECT_EQ(writer.HeldItem(), nullptr);
  // Both T and the refused item sit unused in the cache.
  EXPECT_EQ(cache.UnusedCount(), 2) << "the refused item goes back to the cache";
}

TEST(CacheThreads, HoldersOnManyThreadsGetTheirOwnKeys) {
  using Cache = TCache<PlainItem, String, FakeParams>;
  using Locker = TCacheLocker<PlainItem, String, FakeParams>;
  Cache cache(4);
  const char* keys[] = {"a", "B", "c", "D", "e", "F", "g", "H"};
  std::atomic<int> wrong{0};
  auto work = [&](int id) {
    FakeParams params;
    for (int i = 0; i < 3000; ++i) {
      // Four threads walk the eight mixed-case keys at different offsets, so several threads want
      // the same key at once while capacity 4 forces evictions.
      const char* key = keys[(i * 7 + id) % 8];
      Locker holder(cache);
      PlainItem* item = holder.GetItemAndLock(key, &params, RwLock::kRead);
      // A null item, or one opened for another key, counts as a mix-up between holders.
      if (!item || TextCompare(item->Path(), key) != 0) ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(work, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // Each holder returns its item at the end of its loop body, so afterwards every item is unused
  // and the cache is back within capacity.
  EXPECT_LE(cache.ItemCount(), 4);
  EXPECT_EQ(cache.UnusedCount(), cache.ItemCount());
  EXPECT_GT(gOpens, 8) << "a capacity of 4 for 8 keys means reloading";
}

}  // namespace
