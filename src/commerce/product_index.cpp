/*
 * Maps product SKUs to table rows, both exactly and with ASCII letters upper-cased, and keeps up
 * to eight such indexes in a process-wide cache. The cache is keyed by table address and
 * generation and ordered by use. A hit moves to the back, and a new index replaces any older
 * generation of the same table and evicts the front entry when the cache is full.
 */
#include "commerce/product_index.h"

#include <mutex>
#include <vector>

#include "db/table.h"

namespace {

constexpr std::size_t kCachedIndexes = 8;

// Callers hold the index through shared_ptr, so an evicted entry stays alive as long as a request
// still uses it.
struct CachedIndex {
  const Table* table;
  std::uint64_t generation;
  std::shared_ptr<const ProductIndex> index;
};

std::mutex theCacheLock;            // guards theCache
std::vector<CachedIndex> theCache;  // most recently used last

// Folds ASCII a to z only; every other byte is kept as it is.
std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::shared_ptr<const ProductIndex> ProductIndex::For(const Table& table,
                                                      std::uint64_t generation) {
  {
    std::lock_guard<std::mutex> hold(theCacheLock);
    for (std::size_t i = 0; i < theCache.size(); ++i) {
      if (theCache[i].table == &table && theCache[i].generation == generation) {
        CachedIndex hit = theCache[i];
        theCache.erase(theCache.begin() + static_cast<std::ptrdiff_t>(i));
        theCache.push_back(hit);
        return hit.index;
      }
    }
  }
  // The index is built outside the lock, so lookups for other tables do not wait for a full pass.
  // Two threads that miss the same table may both build it, and the one that finishes last ends up
  // in the cache.
  auto index = std::make_shared<const ProductIndex>(table);
  std::lock_guard<std::mutex> hold(theCacheLock);
  // Removes every entry for this table, whatever its generation, so each table has at most one
  // entry.
  std::erase_if(theCache, [&table](const CachedIndex& c) { return c.table == &table; });
  if (theCache.size() >= kCachedIndexes) theCache.erase(theCache.begin());
  theCache.push_back(CachedIndex{&table, generation, index});
  return index;
}

ProductIndex::ProductIndex(const Table& table) {
  const int sku = table.FieldIndex("SKU");
  // A table without a SKU column gets an empty index, so every lookup returns -1.
  if (sku < 0) return;
  exact_.reserve(static_cast<std::size_t>(table.NumRecords()));
  folded_.reserve(static_cast<std::size_t>(table.NumRecords()));
  for (std::int64_t row = 0; row < table.NumRecords(); ++row) {
    const char* value = table.GetCell(row, sku);
    if (!value) continue;
    // emplace keeps the first row of a duplicate SKU. For example, if rows 3 and 9 both hold "A1",
    // the index keeps 3. In the folded map, "a1" and "A1" also collide.
    exact_.emplace(value, row);
    folded_.emplace(Folded(value), row);
  }
}

std::int64_t ProductIndex::FindExact(std::string_view sku) const {
  auto it = exact_.find(std::string(sku));
  return it == exact_.end() ? -1 : it->second;
}

std::int64_t ProductIndex::FindFolded(std::string_view sku) const {
  auto it = folded_.find(Folded(sku));
  return it == folded_.end() ? -1 : it->second;
}
