/*
 * Implements the least-recently-used search cache. A list ordered by recency holds the entries,
 * and a hash map points from each key to its list node, so look-up, promotion and eviction each
 * touch one node. Every method that reads or changes the entries takes the one mutex. The
 * process-wide instance is created once through call_once.
 */
#include "db/search_cache.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kDefaultCapacity = 100;

std::once_flag gCacheOnce;
std::unique_ptr<SearchCache> gCache;

// Only the found items' storage counts against the byte budget, not the keys or the entry
// overhead.
std::size_t BytesOf(const RecordList& list) { return list.size() * sizeof(FoundItem); }

}  // namespace

SearchCache::SearchCache(int capacity, std::size_t maxBytes)
    : capacity_(capacity > 0 ? capacity : kDefaultCapacity), maxBytes_(maxBytes) {}

std::shared_ptr<const RecordList> SearchCache::Find(const std::string& key, int64_t* maxRecord) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byKey_.find(key);
  if (it == byKey_.end()) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  // A hit moves its entry to the front of the recency list, where eviction reaches it last.
  recency_.splice(recency_.begin(), recency_, it->second);
  if (maxRecord) *maxRecord = it->second->maxRecord;
  return it->second->list;
}

void SearchCache::Store(const std::string& key, std::shared_ptr<const RecordList> list) {
  if (!list) return;
  // The size and the highest record number are computed before the lock is taken. An empty list
  // records -1.
  std::size_t bytes = BytesOf(*list);
  int64_t maxRecord = -1;
  for (const FoundItem& item : *list) maxRecord = std::max(maxRecord, item.record);
  std::lock_guard<std::mutex> lock(mutex_);
  // An older entry under the key is removed first, so even a list too large to keep displaces it.
  if (auto it = byKey_.find(key); it != byKey_.end()) {
    bytes_ -= it->second->bytes;
    recency_.erase(it->second);
    byKey_.erase(it);
  }
  if (bytes > maxBytes_) return;
  recency_.push_front({key, std::move(list), bytes, maxRecord});
  byKey_[key] = recency_.begin();
  bytes_ += bytes;
  EvictWhileOver();
}

void SearchCache::EvictWhileOver() {
  while (!recency_.empty() &&
         (recency_.size() > static_cast<std::size_t>(capacity_) || bytes_ > maxBytes_)) {
    Entry& last = recency_.back();
    bytes_ -= last.bytes;
    byKey_.erase(last.key);
    recency_.pop_back();
  }
}

// Hit and miss counts survive a Clear.
void SearchCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  byKey_.clear();
  recency_.clear();
  bytes_ = 0;
}

std::size_t SearchCache::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recency_.size();
}

std::size_t SearchCache::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void CreateSearchCache(int capacity) {
  // Only the first call creates the cache, and later capacities are ignored. The default call in
  // TheSearchCache does nothing once the cache exists.
  std::call_once(gCacheOnce, [capacity] { gCache = std::make_unique<SearchCache>(capacity); });
}

SearchCache& TheSearchCache() {
  CreateSearchCache(kDefaultCapacity);
  return *gCache;
}

SearchCacheCounts SearchCache::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {capacity_, byKey_.size(), bytes_, hits_, misses_};
}
