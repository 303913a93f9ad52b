// The result of a search: the found items in order. A plain value; a list
// shared through the search cache is never changed once stored.
#pragma once

#include <cstdint>
#include <vector>

struct FoundItem {
  int64_t score = 0;       // hits, kept in 28 bits; 0 means not found
  int64_t record = 0;      // 0-based record number, valid while the table is unchanged
  int64_t groupCount = 0;  // records in the item's summary group; 0 without summaries
};

using RecordList = std::vector<FoundItem>;
