// SearchCache: the engine-wide cache of found-item lists, keyed on the
// resolved table path and the canonical search string (db/search.h).
//
// Bounded both by a count (the "SearchCacheSize" setting) and by the bytes
// its lists take; the least recently used lists go first. Lists are shared
// read-only with the searches that use them, so an evicted list lives on
// until its last user lets go. Thread-safe: one mutex guards the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "db/record_list.h"

// What the search cache holds and how often it had the list asked for.
struct SearchCacheCounts {
  int capacity = 0;
  std::size_t lists = 0;
  std::size_t bytes = 0;
  long long hits = 0;
  long long misses = 0;
};

class SearchCache {
 public:
  // Budget for the found items of every cached list together.
  static constexpr std::size_t kDefaultMaxBytes = 64u << 20;

  SearchCache(int capacity, std::size_t maxBytes = kDefaultMaxBytes);
  SearchCache(const SearchCache&) = delete;
  SearchCache& operator=(const SearchCache&) = delete;

  // The list stored under `key`, now the most recent; null when there is
  // none. `*maxRecord` receives its highest record number (-1 when empty).
  std::shared_ptr<const RecordList> Find(const std::string& key, int64_t* maxRecord = nullptr);
  // Stores `list` under `key`, replacing an older list; a list larger than the
  // whole budget is not kept.
  void Store(const std::string& key, std::shared_ptr<const RecordList> list);
  void Clear();

  int Capacity() const { return capacity_; }
  std::size_t Count() const;
  std::size_t Bytes() const;
  SearchCacheCounts Counts() const;

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const RecordList> list;
    std::size_t bytes;
    int64_t maxRecord;  // highest record number in the list
  };
  void EvictWhileOver();

  const int capacity_;          // most lists kept
  const std::size_t maxBytes_;  // most bytes of found items kept
  mutable std::mutex mutex_;    // guards everything below
  std::list<Entry> recency_;    // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
  std::size_t bytes_ = 0;  // found-item bytes of every entry
  long long hits_ = 0;     // Find calls that found a list
  long long misses_ = 0;   // Find calls that found none
};

// Creates the process's cache with `capacity` lists (start-up, once; 0 or
// less means 100). Until then TheSearchCache() creates one of 100 on first use.
void CreateSearchCache(int capacity);
SearchCache& TheSearchCache();
