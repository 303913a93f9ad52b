// SearchCriteria: the criteria of one search, read from its parameter list
// for one table, and the work done with them: scoring every record, grouping
// by summary fields and ordering the found items.
//
// Built, used and destroyed by one search on one thread, while the table is
// held under its read lock (or is a memory table of the request). Borrows the
// table and the parameter list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/criteria_params.h"
#include "db/record_list.h"
#include "db/search_term.h"

class CgiParameters;
class Table;

class SearchCriteria {
 public:
  // `params` gains the parameter "randseed" when a random sort picks its
  // own seed; the seed used is also stored in `*seedSlot` (may be null).
  SearchCriteria(const Table& table, CgiParameters& params, unsigned* seedSlot);
  SearchCriteria(const SearchCriteria&) = delete;
  SearchCriteria& operator=(const SearchCriteria&) = delete;

  // The score of one record (0: not found), before summary grouping.
  int64_t Evaluate(int64_t record) const;
  // Every found record in table order; with summary keys only the first
  // record of each group, carrying the group's size.
  RecordList FindAll() const;
  // Orders found items: higher score first, then by the sort keys.
  void Sort(RecordList& items);

  const std::vector<SearchTerm>& Terms() const { return terms_; }
  bool Cancelled() const { return cancelled_; }
  int64_t ScoreCap() const { return scoreCap_; }
  // "ALLCSET": 'I', 'M' or 0. Kept for callers; values compare the same.
  char CharSetMode() const { return charSetMode_; }

 private:
  struct SortKey {
    bool set = false;
    SearchType type = SearchType::kText;
    int field = -1;
    SearchOp direction = SearchOp::kAS;
    std::string dateOrder;
  };
  struct SummaryKey {
    SearchType type = SearchType::kText;
    bool caseSensitive = false;
    int field = -1;
    std::string dateOrder;
  };

  void ParseTerm(const std::string& name, std::vector<int> fields);
  void ReadData(const std::string& name, SearchTerm& term);
  void ReadSortKey(const std::string& name, const SearchTerm& term);
  void ReadSummaryKey(const std::string& name, const SearchTerm& term);
  void ReadGroups();
  void ApplyAllKeys();
  // `numbers` receives the record's values of the number, date and time keys,
  // in key order, so that comparing with a group reads none of them again.
  uint64_t SummaryHash(int64_t record, bool* alone, double* numbers) const;
  bool SameGroup(int64_t a, const double* aNumbers, int64_t b, const double* bNumbers) const;
  unsigned RandomSeed();

  const Table& table_;
  CgiParameters& params_;
  unsigned* seedSlot_;
  CriteriaParams keys_;
  std::vector<SearchTerm> terms_;        // active terms, at most one per field
  std::vector<SortKey> sortKeys_;        // by position 1 .. field count + 1
  std::vector<SummaryKey> summaryKeys_;  // in the order they were named
  int64_t scoreCap_ = 0;                 // "ALLHIT"; 0 for none
  bool allBlank_ = false;                // "ALLBLNK"
  char charSetMode_ = 0;                 // "ALLCSET": I or M; compares nothing differently
  bool cancelled_ = false;               // a value was shorter than its "CHAR" minimum
  std::string defaultDateOrder_;         // from the ReadDateFormat preference
};
