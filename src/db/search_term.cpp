/*
 * Turns one criteria term's data value into tokens and numeric bounds, then counts how well one
 * record's cells satisfy it. Prepare splits the value and folds MR, XR and one-token CL and RN
 * into simpler operators. For text it also builds one scanner per token. Count then either
 * compares each searched field's value (text byte-wise, other types as numbers from
 * ReadTypedValue) or, for word operators, counts the tokens found in any field. Search tokens are
 * read by ReadSearchNumber, which accepts a comma or a point as the decimal separator, while
 * stored cell values are read with strtod.
 */
#include "db/search_term.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/text_scan.h"
#include "base/text_util.h"
#include "db/table.h"
#include "expr/date_value.h"
#include "expr/time_value.h"

namespace {

// Index i holds the code of SearchOp value i + 1, so this order must follow the enum from kEQ
// through kRA.
constexpr const char* kOpCodes[] = {"EQ", "NE", "GR", "LS", "GE", "LE", "BW", "WS", "WA", "WO",
                                    "WN", "WF", "RN", "MR", "XR", "CL", "AS", "DE", "RA"};

// Default token separators of tokenised operators, by type.
const char* DefaultSeparators(SearchType type) {
  // Only text also splits at '-', ',' and '.', so a number token such as -1,5 stays whole.
  switch (type) {
    case SearchType::kText:
      return " \t+-,.";
    case SearchType::kTime:
      return "\t +";
    default:
      return " \t+";
  }
}

// Runs of separators give no empty pieces. When nothing is left (an empty value, only separators,
// or no separators given), the whole value is the single piece, so the result is never empty and
// tokens[0] always exists. Example: "red  blue" split at " " gives red and blue.
std::vector<std::string> Split(const std::string& value, const std::string& separators) {
  std::vector<std::string> pieces;
  if (!separators.empty()) {
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t end = value.find_first_of(separators, start);
      if (end == std::string::npos) end = value.size();
      if (end > start) pieces.push_back(value.substr(start, end - start));
      start = end + 1;
    }
  }
  if (pieces.empty()) pieces.push_back(value);
  return pieces;
}

double ReadDateToken(const std::string& token, const std::string& order) {
  DateValue date;
  // An unreadable date token reads as day 0.
  if (date.Read(token.c_str(), order.empty() ? nullptr : order.c_str()) == 0) return 0;
  return static_cast<double>(date.DayNumber());
}

double SecondsOf(const TimeValue& time) {
  // Seconds since midnight; the cast to long drops any fraction of a second.
  return time.hour * 3600.0 + time.minute * 60.0 + static_cast<long>(time.seconds);
}

// The whole-number part of `x`, kept inside the 64-bit range.
int64_t Truncated(double x) {
  // NaN gives 0 and values beyond about ±9.2e18 are clamped, because casting an out-of-range
  // double to int64_t is undefined.
  if (!(x > -9.2e18)) return x != x ? 0 : INT64_MIN;
  if (x > 9.2e18) return INT64_MAX;
  return static_cast<int64_t>(x);
}

// "Begins with" on numbers: the value loses digits from the right while it is
// greater than low. Stops once dividing no longer changes it, so a negative
// low cannot keep it going for ever.
bool NumberBeginsWith(double value, double low) {
  // Example: value 12345 with low 12 shrinks through 1234 and 123 to 12, which equals low, so it
  // matches. Value 130 shrinks to 13, then 1, and fails. The value's fraction is dropped, so a low
  // with a fraction never matches.
  int64_t v = Truncated(value);
  while (static_cast<double>(v) > low) {
    int64_t next = v / 10;
    if (next == v) break;
    v = next;
  }
  return static_cast<double>(v) == low;
}

}  // namespace

SearchOp SearchOpFromText(const char* text) {
  // Fewer than two characters give kNone, and characters after the second are ignored, so "eqx"
  // reads as EQ.
  if (!text || !text[0] || !text[1]) return SearchOp::kNone;
  char a = UpperChar(text[0]), b = UpperChar(text[1]);
  for (std::size_t i = 0; i < std::size(kOpCodes); ++i) {
    if (kOpCodes[i][0] == a && kOpCodes[i][1] == b) return static_cast<SearchOp>(i + 1);
  }
  return SearchOp::kNone;
}

bool IsTokenisedOp(SearchOp op) {
  switch (op) {
    case SearchOp::kWA:
    case SearchOp::kCL:
    case SearchOp::kRN:
    case SearchOp::kWN:
    case SearchOp::kWO:
    case SearchOp::kMR:
    case SearchOp::kXR:
      return true;
    default:
      return false;
  }
}

double ReadSearchNumber(const char* token) {
  if (!token) return 0;
  std::size_t length = std::strlen(token);
  char decimal = '.', first = 0;
  std::size_t firstAt = 0;
  int separators = 0;
  // Only the first two ',' or '.' decide the decimal separator. If they differ, the second is
  // decimal (1.234,5). If they are equal, both are thousands marks and the other character is
  // decimal (1,234,567).
  for (std::size_t i = 0; i < length && separators < 2; ++i) {
    char c = token[i];
    if (c != ',' && c != '.') continue;
    if (++separators == 1) {
      first = c;
      firstAt = i;
    } else {
      decimal = c == first ? (c == ',' ? '.' : ',') : c;
    }
  }
  // A lone separator counts as a thousands mark when at most three characters precede it and
  // exactly three follow it; '.' then stays decimal. So 1,234 reads 1234, 1.234 reads 1.234, and
  // 1,5 reads 1.5.
  if (separators == 1) {
    bool thousands = firstAt <= 3 && length - firstAt - 1 == 3;
    decimal = thousands ? '.' : first;
  }
  std::string kept;
  kept.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char c = token[i];
    // A minus is kept only as the first character and only before a digit; token[1] is at worst
    // the terminating NUL.
    if (i == 0 && c == '-' && std::isdigit(static_cast<unsigned char>(token[1]))) {
      kept.push_back('-');
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      kept.push_back(c);
    } else if (c == decimal) {
      kept.push_back('.');
    }
  }
  return kept.empty() ? 0 : std::strtod(kept.c_str(), nullptr);
}

void SearchTerm::Prepare() {
  std::string splitAt = separators;
  // WBRK separators apply to any operator. Without them only tokenised operators split, so EQ on
  // "a b" keeps one token.
  if (splitAt.empty() && IsTokenisedOp(op)) splitAt = DefaultSeparators(type);
  tokens = Split(value, splitAt);
  bool two = tokens.size() >= 2;
  // Example folds: MR "x y" becomes RN from x to y, and MR with one token becomes GE. XR "x y"
  // swaps its tokens and becomes RN from y to x, and XR with one token becomes LE.
  switch (op) {
    case SearchOp::kCL:
      if (!two) op = SearchOp::kEQ;
      break;
    case SearchOp::kRN:
      if (!two) op = SearchOp::kGE;
      break;
    case SearchOp::kMR:
      op = two ? SearchOp::kRN : SearchOp::kGE;
      break;
    case SearchOp::kXR:
      if (two) std::swap(tokens[0], tokens[1]);
      op = two ? SearchOp::kRN : SearchOp::kLE;
      break;
    default:
      break;
  }
  if (type == SearchType::kText) {
    // The check runs on the first token after folding; the term then looks for an empty value.
    if (TextBeginsWith(tokens[0].c_str(), "[BLANK]")) {
      value.clear();
      tokens.assign(1, std::string());
    }
    PrepareScanners();
    return;
  }
  auto read = [this](const std::string& token) {
    switch (type) {
      case SearchType::kDate:
        return ReadDateToken(token, dateOrder);
      case SearchType::kTime: {
        TimeValue time;
        time.Read(token.c_str());
        return SecondsOf(time);
      }
      default:
        return ReadSearchNumber(token.c_str());
    }
  };
  low = read(tokens[0]);
  // For CL, high holds the allowed distance from the second token; a one-token CL was already
  // folded to EQ.
  high = two ? read(tokens[1]) : 0;
}

// Stored numbers go through strtod, so unlike search tokens "1,5" reads as 1.
double ReadTypedValue(const Table& table, int64_t record, int field, SearchType type,
                      const std::string& dateOrder) {
  const char* v = table.GetCell(record, field);
  if (!v) return 0;
  switch (type) {
    case SearchType::kDate: {
      DateValue date;
      if (date.Read(v, dateOrder.empty() ? nullptr : dateOrder.c_str()) == 0) return 0;
      return static_cast<double>(date.DayNumber());
    }
    case SearchType::kTime: {
      TimeValue time;
      time.Read(v);
      return SecondsOf(time);
    }
    default:
      return std::strtod(v, nullptr);
  }
}

// The caller passes "" for a missing cell. WF compares like EQ, RN includes both ends, and
// operators not listed never match here.
bool SearchTerm::CompareText(const char* v) const {
  const char* token = tokens[0].c_str();
  switch (op) {
    case SearchOp::kEQ:
    case SearchOp::kWF:
      return TextCompare(v, token, caseSensitive) == 0;
    case SearchOp::kNE:
      return TextCompare(v, token, caseSensitive) != 0;
    case SearchOp::kGR:
      return TextCompare(v, token, caseSensitive) > 0;
    case SearchOp::kLS:
      return TextCompare(v, token, caseSensitive) < 0;
    case SearchOp::kGE:
      return TextCompare(v, token, caseSensitive) >= 0;
    case SearchOp::kLE:
      return TextCompare(v, token, caseSensitive) <= 0;
    case SearchOp::kBW:
      return TextCompareN(v, token, tokens[0].size(), caseSensitive) == 0;
    case SearchOp::kRN:
      return TextCompare(v, token, caseSensitive) >= 0 &&
             TextCompare(v, tokens[1].c_str(), caseSensitive) <= 0;
    default:
      return false;
  }
}

bool SearchTerm::CompareNumber(double v) const {
  switch (op) {
    case SearchOp::kNE:
      return v != low;
    case SearchOp::kGR:
      return v > low;
    case SearchOp::kLS:
      return v < low;
    case SearchOp::kGE:
      return v >= low;
    case SearchOp::kLE:
      return v <= low;
    case SearchOp::kBW:
      return NumberBeginsWith(v, low);
    case SearchOp::kRN:
      return v >= low && v <= high;
    case SearchOp::kCL: {
      // The difference is truncated first. Example with low 100 and high 5: 104.9 gives 4 and
      // matches, 94.5 gives -5 and matches, 106 gives 6 and fails.
      double difference = std::trunc(v - low);
      return difference >= -high && difference <= high;
    }
    default:
      return v == low;
  }
}

// With FBRK, only the end of the value and the listed bytes are boundaries. In double-byte mode
// only the end, space and punctuation are. Otherwise any byte that is not a letter or digit is a
// boundary, the end included.
bool SearchTerm::IsBoundary(const char* at) const {
  unsigned char c = static_cast<unsigned char>(*at);
  if (hasBoundaries) return c == 0 || boundaries.find(static_cast<char>(c)) != std::string::npos;
  if (doubleByte) return c == 0 || c == ' ' || std::ispunct(c);
  return !std::isalnum(c);
}

void SearchTerm::PrepareScanners() {
  scanners_.clear();
  scanners_.reserve(tokens.size());
  for (const std::string& token : tokens) scanners_.emplace_back(token.c_str(), token.size(), caseSensitive);
  // Remembered so that CountWords can tell when caseSensitive changed after these scanners were
  // built.
  scannersCaseSensitive_ = caseSensitive;
}

bool SearchTerm::FindToken(const char* v, const std::string& token, const TokenScanner& scanner) const {
  std::size_t n = token.size();
  if (n == 0) return *v == 0;
  const char* t = token.c_str();
  // Only a non-empty value can hold a token.
  if (t[0] == 0 || *v == 0) return false;
  if (wordMode == WordMode::kStartOfValue) return TextCompareN(v, t, n, caseSensitive) == 0;
  // TextCompareN's rule from the second byte on (the scan matched the first),
  // inline: the scan's places seldom fail.
  auto restMatches = [this, t, n](const char* p) {
    for (std::size_t k = 1; k < n; ++k) {
      char x = p[k], y = t[k];
      if (x == y) {
        if (x == 0) return true;
      } else if (caseSensitive || UpperChar(x) != UpperChar(y)) {
        return false;
      }
    }
    return true;
  };
  // Each candidate from the scanner already matches the first byte, and a candidate at the
  // terminating NUL ends the loop. p[n] is in range because the n bytes before it matched.
  // Example, token cat in "concat cats": kAny matches inside concat, kStartOfWord matches at cats,
  // and kWholeWord fails because cats continues with s.
  for (const char* p = scanner.Next(v); *p; p = scanner.Next(p + 1)) {
    if (!restMatches(p)) continue;
    if (wordMode == WordMode::kAny) return true;
    bool starts = p == v || IsBoundary(p - 1);
    if (wordMode == WordMode::kStartOfWord) {
      if (starts) return true;
    } else if (starts && (p[n] == 0 || IsBoundary(p + n))) {
      return true;
    }
  }
  return false;
}

int64_t SearchTerm::CountWords(const Table& table, int64_t record) const {
  if (scanners_.size() == tokens.size() && scannersCaseSensitive_ == caseSensitive) {
    return CountWordsWith(table, record, scanners_.data());
  }
  // A term whose case rule changed since PrepareScanners scans with scanners of the moment.
  std::vector<TokenScanner> now;
  now.reserve(tokens.size());
  for (const std::string& token : tokens) now.emplace_back(token.c_str(), token.size(), caseSensitive);
  return CountWordsWith(table, record, now.data());
}

int64_t SearchTerm::CountWordsWith(const Table& table, int64_t record,
                                   const TokenScanner* scanners) const {
  int64_t found = 0;
  // Each token counts once however many fields hold it, because of the break. Example: with tokens
  // red, blue and green and red and green found, WO and WS give 2, WA gives 0 and WN gives 0.
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    for (int field : fields) {
      const char* v = table.GetCell(record, field);
      if (FindToken(v ? v : "", tokens[k], scanners[k])) {
        ++found;
        break;
      }
    }
  }
  if (op == SearchOp::kWA) return found == static_cast<int64_t>(tokens.size()) ? found : 0;
  if (op == SearchOp::kWN) return found == 0 ? 1 : 0;
  return found;
}

int64_t SearchTerm::Count(const Table& table, int64_t record) const {
  // Word operators and kNone count tokens, text CL never matches, and WF and the comparisons count
  // matching fields.
  if (type == SearchType::kText) {
    switch (op) {
      case SearchOp::kNone:
      case SearchOp::kWS:
      case SearchOp::kWO:
      case SearchOp::kWA:
      case SearchOp::kWN:
        return CountWords(table, record);
      case SearchOp::kCL:
        return 0;
      default:
        break;
    }
    int64_t count = 0;
    for (int field : fields) {
      const char* v = table.GetCell(record, field);
      count += CompareText(v ? v : "");
    }
    return count;
  }
  int64_t count = 0;
  // A missing or unreadable value reads as 0, so it can still match a term whose bound is 0.
  for (int field : fields) {
    count += CompareNumber(ReadTypedValue(table, record, field, type, dateOrder));
  }
  return count;
}
