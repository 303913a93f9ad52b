// One term of the search criteria: what it looks for, in which fields, and
// how one record's values are counted against it. Terms are built once per
// search by SearchCriteria (db/search_criteria.h) and then only read, so a
// term may be evaluated from any thread that holds the table's read lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text_scan.h"

class Table;

// Two-letter operator codes of the criteria language. The first group
// compares, the second searches words; AS, DE and RA are sort prefixes only.
enum class SearchOp : uint8_t {
  kNone,
  kEQ,
  kNE,
  kGR,
  kLS,
  kGE,
  kLE,
  kBW,
  kWS,
  kWA,
  kWO,
  kWN,
  kWF,
  kRN,
  kMR,
  kXR,
  kCL,
  kAS,
  kDE,
  kRA,
};

// The code written by the first two characters of `text` (any case), or kNone.
SearchOp SearchOpFromText(const char* text);
// A comparison or word operator (not a sort prefix).
inline bool IsTermOp(SearchOp op) { return op >= SearchOp::kEQ && op <= SearchOp::kCL; }
// Operators whose data values are tokenised (and joined with TAB).
bool IsTokenisedOp(SearchOp op);

enum class SearchType : uint8_t { kText = 1, kNumber = 2, kDate = 3, kTime = 4 };
enum class WordMode : uint8_t { kAny, kStartOfWord, kWholeWord, kStartOfValue };

// Reads a number token: "," or "." is found to be the decimal separator,
// other characters but a leading minus and the digits are dropped (1,234.5,
// 1.234,5 and 1,5 read as 1234.5, 1234.5 and 1.5). 0 when nothing is read.
double ReadSearchNumber(const char* token);

// A record's value of `field` read as a number, a date (its day number, read
// in `dateOrder`) or a time of day (seconds since midnight); 0 when unreadable.
double ReadTypedValue(const Table& table, int64_t record, int field, SearchType type,
                      const std::string& dateOrder);

struct SearchTerm {
  SearchType type = SearchType::kText;
  bool required = false;
  bool caseSensitive = false;
  bool doubleByte = false;  // high-bit bytes are letters, boundaries are space and punctuation
  bool blank = false;       // an empty data value activates the term
  bool active = false;
  SearchOp op = SearchOp::kNone;
  WordMode wordMode = WordMode::kAny;
  long minLength = 0;
  std::string value;                // every data value, joined
  std::vector<std::string> tokens;  // split once at build time
  std::vector<int> fields;          // field indices searched
  std::string dateOrder;            // letters d, m, y: how dates are read
  std::string separators;           // "WBRK", when given
  std::string boundaries;           // "FBRK", when given
  bool hasBoundaries = false;
  double low = 0, high = 0;  // number, date (day number) or time (seconds) tokens

  // Splits the value into tokens, normalises MR, XR, CL and RN, and reads
  // low and high. Called once the data values are all in.
  void Prepare();
  // Builds the word search's scanners, one per token (Prepare does too).
  // Called again once the keys for all terms (ALLCASE) change `caseSensitive`.
  void PrepareScanners();
  // This term's count for one record: matching fields for comparisons,
  // found tokens for word searches (WA, WN by their rules).
  int64_t Count(const Table& table, int64_t record) const;

 private:
  bool CompareText(const char* value) const;
  bool CompareNumber(double value) const;
  bool FindToken(const char* value, const std::string& token, const TokenScanner& scanner) const;
  bool IsBoundary(const char* at) const;
  int64_t CountWords(const Table& table, int64_t record) const;
  int64_t CountWordsWith(const Table& table, int64_t record, const TokenScanner* scanners) const;

  std::vector<TokenScanner> scanners_;  // one per token, by PrepareScanners
  bool scannersCaseSensitive_ = false;  // the case rule they were built for
};
