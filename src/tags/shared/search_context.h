// CSearchContext, the SEARCH tag, and FoundItemsSource, what the tags inside
// a search body (FOUNDITEMS, SHOWNEXT, REPLACEFOUNDITEMS) walk.
//
// A search runs once, before its body; it keeps its table locked for read
// (or holds the page's memory table) and its found items until the tag ends.
// The SQL search is another source of found items: it derives from
// FoundItemsSource (or from CSearchContext, reusing the paging and the
// parameters) under the context name "SQL" or "SQLRESULT", and is run for a
// SEARCH with "dsn" and "statement" through InstallSqlSearch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/db_cache.h"
#include "db/record_list.h"
#include "engine/context.h"

class Table;

class FoundItemsSource {
 public:
  virtual ~FoundItemsSource() = default;

  // Found items, or -1 before the search ran.
  virtual int64_t FoundCount() const = 0;
  // The found count as a bound for walking a page: a source that would have
  // to read its items to count them answers a bound instead.
  virtual int64_t FoundBound() const { return FoundCount(); }
  // Makes the item at `position` current before a body runs for it; false
  // ends the walk (the source may write why into `output`).
  virtual bool MoveTo(int64_t position, OutputStream* output);
  // 1-based position of the page's first item.
  virtual int64_t StartAt() const = 0;
  // Items per page; 0 means every found item.
  virtual int64_t PageSize() const = 0;
  virtual int64_t Score(int64_t position) const = 0;
  virtual int64_t GroupCount(int64_t position) const = 0;
  // Index of the field or column `name` (ignoring case), -1 when none.
  virtual int FieldIndex(const char* name) const = 0;
  // Whether blanks belong to the names a body asks for (SQL column aliases
  // such as "full name"): the name then runs up to the close character.
  virtual bool NamesHoldBlanks() const { return false; }
  // The value of one field of the item at `position`; null when out of range.
  virtual const char* Cell(int64_t position, int field) = 0;
  // The parameters the search ran with (the base of page links).
  virtual const CgiParameters& SearchParams() const = 0;
  // The searched table for changes; null when the items have no table behind
  // them. `*writeLock` receives a holder that upgrades the lock of a file
  // table to write for the caller's run; on refusal null is returned. Items
  // that came from the search cache are searched again first.
  virtual Table* TableForChange(std::unique_ptr<DBLocker>* writeLock, std::string* message);
  virtual int64_t RecordAt(int64_t position) const = 0;

  // The page: positions [PageBegin, PageEnd), cut at the found count.
  int64_t PageBegin() const;
  int64_t PageEnd() const;
};

class CSearchContext : public CContext, public FoundItemsSource {
 public:
  CSearchContext(CContext* parent, const char* name);

  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  // "NUMFOUND", "SUM", "AVG", "MIN", "MAX".
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

  int64_t FoundCount() const override { return found_; }
  int64_t StartAt() const override { return startAt_; }
  int64_t PageSize() const override { return max_; }
  int64_t Score(int64_t position) const override;
  int64_t GroupCount(int64_t position) const override;
  int FieldIndex(const char* name) const override;
  const char* Cell(int64_t position, int field) override;
  const CgiParameters& SearchParams() const override { return *Params(); }
  Table* TableForChange(std::unique_ptr<DBLocker>* writeLock, std::string* message) override;
  int64_t RecordAt(int64_t position) const override;

 protected:
  // Reads "startAt" and "max" from the parameters.
  void ReadPaging();
  int64_t found_ = -1;   // found items; -1 until a search ran
  int64_t startAt_ = 1;  // first position shown, 1-based
  int64_t max_ = 0;      // page size; 0: all

 private:
  const char* WritePageStatistic(const char* keyword, const char* afterName, OutputStream* output,
                                 CContext* caller);

  DBLocker locker_;                          // holds a file table and its read lock
  Table* table_ = nullptr;            // the searched table; not owned
  std::shared_ptr<const RecordList> items_;  // found items, possibly shared with the cache
  unsigned seed_ = 0;                        // seed of a random sort
  bool fromCache_ = false;                   // items_ came from the search cache
};

// Runs an SQL search for a SEARCH context (its body included) and returns
// where interpretation continues.
using SqlSearchRunner = const char* (*)(CSearchContext& search, const char* text,
                                        OutputStream* output, CContext* caller);
// Installed at start-up when SQL is available.
void InstallSqlSearch(SqlSearchRunner runner);

// The nearest enclosing source named one of the names, or null.
FoundItemsSource* FindFoundItemsSource(CContext* from, const char* a, const char* b,
                                        const char* c = nullptr);
