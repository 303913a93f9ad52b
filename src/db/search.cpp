/*
 * Runs a search and wraps it with the engine-wide search cache. Search builds the criteria, finds
 * every matching record and sorts them unless ranking is declined. CachedSearch keys the cache on
 * the table path plus SearchString. A hit is trimmed by InRange to the records the table has now,
 * while a miss is searched and stored.
 */
#include "db/search.h"

#include "base/cgi_parameters.h"
#include "base/text_util.h"
#include "db/search_cache.h"
#include "db/search_criteria.h"
#include "db/table.h"

namespace {

// Ranking is on by default: only a rank parameter with a value other than HEAP turns sorting off.
bool WantsRanking(const CgiParameters& params) {
  const char* rank = params.Find("rank");
  return !rank || TextCompare(rank, "HEAP") == 0;
}

// The cached list as it may be used on `table` now: record numbers past the
// table's end (the table shrank since) are left out.
std::shared_ptr<const RecordList> InRange(std::shared_ptr<const RecordList> list, int64_t maxRecord,
                                          const Table& table) {
  // When the highest cached record number is below the record count, the shared list is returned
  // as it is. Otherwise a filtered copy is returned and the cache keeps the full list. Example:
  // maxRecord 120 on a table of 100 records drops the items for records 100 through 120.
  const int64_t records = table.NumRecords();
  if (maxRecord < records) return list;
  auto kept = std::make_shared<RecordList>();
  for (const FoundItem& item : *list) {
    if (item.record < records) kept->push_back(item);
  }
  return kept;
}

}  // namespace

RecordList Search(const Table& table, CgiParameters& params, unsigned* seedSlot) {
  SearchCriteria criteria(table, params, seedSlot);
  RecordList found = criteria.FindAll();
  if (WantsRanking(params)) criteria.Sort(found);
  return found;
}

std::shared_ptr<const RecordList> CachedSearch(const Table& table, CgiParameters& params,
                                               unsigned* seedSlot, bool* fromCache) {
  if (fromCache) *fromCache = false;
  if (table.IsMemoryTable() || !IsSwitchOn(params.Find("cache"))) {
    return std::make_shared<const RecordList>(Search(table, params, seedSlot));
  }
  // Keyed on the table's resolved path: same-named tables elsewhere differ.
  std::string key = std::string(table.GetPath()) + '\n' + SearchString(params);
  int64_t maxRecord = -1;
  if (auto hit = TheSearchCache().Find(key, &maxRecord)) {
    if (fromCache) *fromCache = true;
    return InRange(std::move(hit), maxRecord, table);
  }
  // The key was formed before Search ran, so a randseed that Search adds to the parameters is not
  // part of it.
  auto found = std::make_shared<const RecordList>(Search(table, params, seedSlot));
  TheSearchCache().Store(key, found);
  return found;
}

// Leaving out max, startAt and template gives requests that differ only in these the same key.
// Parameters keep their order, so the same criteria listed in another order make a different key.
std::string SearchString(const CgiParameters& params) {
  std::string text;
  for (int i = 0; i < params.GetCount(); ++i) {
    const char* name = params.GetName(i);
    if (TextCompare(name, "max") == 0 || TextCompare(name, "startAt") == 0 ||
        TextCompare(name, "template") == 0) {
      continue;
    }
    text += URLEncode(name);
    text += '=';
    text += URLEncode(params.GetValue(i));
    text += '&';
  }
  return text;
}
