// Running a search: the criteria of a parameter list over one table, giving
// the found items in order (db/search_criteria.h has the criteria language),
// with the engine-wide search cache when the parameters ask for it.
//
// The table must be held under its read lock (or be a memory table of the
// request) for the whole call. The parameter list may gain "randseed".
#pragma once

#include <memory>
#include <string>

#include "db/record_list.h"

class CgiParameters;
class Table;

// Evaluates every record in table order and sorts the found items unless
// "rank" is present with a value other than "HEAP". `seedSlot` (may be null)
// receives the seed of a random sort.
RecordList Search(const Table& table, CgiParameters& params, unsigned* seedSlot);

// Search, through the search cache when "cache" is on and the table is a file
// table. A cached list keeps its record numbers after the table changes;
// those past the table's end are dropped from what is returned. `*fromCache`
// (may be null) tells whether the list came from the cache.
std::shared_ptr<const RecordList> CachedSearch(const Table& table, CgiParameters& params,
                                               unsigned* seedSlot, bool* fromCache = nullptr);

// The canonical query text of the parameters: name=value& for each, except
// "max", "startAt" and "template", both percent-encoded.
std::string SearchString(const CgiParameters& params);
