/*
 * Turns the search parameters for one table into per-field terms, sort keys and summary keys, then
 * scores every record, merges found records with equal summary values and orders the results. The
 * constructor does all the parsing. First comes one term per field under its upper-cased name,
 * then the GROUPn terms, then the ALL settings that override every term. Parameters are consumed
 * from keys_ as they are read, so each one is taken by at most one term. FindAll calls Evaluate
 * for each record in table order. Sort orders the items by score and then by the sort keys,
 * drawing a random seed only when an RA key needs one.
 */
#include "db/search_criteria.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unordered_map>

#include "base/cgi_parameters.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "db/table.h"
#include "expr/date_value.h"

namespace {

// Scores are kept in 28 bits.
constexpr int64_t kScoreMask = 0x0FFFFFFF;
// Longest field name used to form keys.
constexpr std::size_t kMaxKeyName = 255;
// Characters between the field names of "GROUPnFIELD".
constexpr const char* kGroupSeparators = " \t+-,.";

// Only the first two characters decide, so SWxyz also means start of word. Anything else,
// including a text shorter than two characters, means a match anywhere.
WordMode WordModeFromText(const char* text) {
  if (TextCompareN(text, "SW", 2) == 0 && std::strlen(text) >= 2) return WordMode::kStartOfWord;
  if (TextCompareN(text, "WW", 2) == 0 && std::strlen(text) >= 2) return WordMode::kWholeWord;
  if (TextCompareN(text, "EF", 2) == 0 && std::strlen(text) >= 2) return WordMode::kStartOfValue;
  return WordMode::kAny;
}

bool IsSortDirection(SearchOp op) {
  return op == SearchOp::kAS || op == SearchOp::kDE || op == SearchOp::kRA;
}

// "T" (any text starting with T) or "RQ".
bool IsRequiredText(const char* text) { return IsSwitchOn(text) || TextCompare(text, "RQ") == 0; }

// Field names are cut to 255 characters and upper-cased before suffixes such as COMP, DATA or SORT
// are appended to form parameter names.
std::string UpperKeyName(const char* name) {
  std::string upper(name ? name : "");
  if (upper.size() > kMaxKeyName) upper.resize(kMaxKeyName);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

uint64_t Mix(uint64_t hash, uint64_t value) {
  // Folds one value into a running hash. It combines the per-key hashes of a summary group.
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

// Three-way comparison of numbers; NaN sorts after every number.
int CompareNumbers(double a, double b) {
  bool nanA = std::isnan(a), nanB = std::isnan(b);
  if (nanA || nanB) return static_cast<int>(nanA) - static_cast<int>(nanB);
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

SearchCriteria::SearchCriteria(const Table& table, CgiParameters& params,
                                 unsigned* seedSlot)
    : table_(table),
      params_(params),
      seedSlot_(seedSlot),
      keys_(params),
      defaultDateOrder_(DateOrderFromFormat(PrefTextValue(PrefText::ReadDateFormat))) {
  int fieldCount = table.NumFields();
  // One sort slot per field plus one, so positions 1 to fields+1 can be filled.
  sortKeys_.resize(static_cast<std::size_t>(std::max(fieldCount, 0)) + 1);
  // ALLBLNK is read before any term is parsed, because each term starts with it as its blank
  // setting.
  if (const char* blank = keys_.TakeValue("ALLBLNK")) allBlank_ = IsSwitchOn(blank);
  for (int f = 0; f < fieldCount; ++f) ParseTerm(UpperKeyName(table.NameOfField(f)), {f});
  ReadGroups();
  ApplyAllKeys();
}

// Reads each NAME+suffix parameter, keeping the default where one is absent or empty. A COMP
// shorter than two characters is ignored, and an op that is not a term op leaves the term with
// none.
void SearchCriteria::ParseTerm(const std::string& name, std::vector<int> fields) {
  SearchTerm term;
  term.blank = allBlank_;
  term.dateOrder = defaultDateOrder_;
  term.fields = std::move(fields);
  if (const char* comp = keys_.TakeValue(name + "COMP"); comp && std::strlen(comp) >= 2) {
    SearchOp op = SearchOpFromText(comp);
    term.op = IsTermOp(op) ? op : SearchOp::kNone;
  }
  if (const char* word = keys_.TakeValue(name + "WORD")) term.wordMode = WordModeFromText(word);
  if (const char* reqd = keys_.TakeValue(name + "REQD"); reqd && *reqd) {
    term.required = IsRequiredText(reqd);
  }
  if (const char* type = keys_.TakeValue(name + "TYPE")) {
    if (TextBeginsWith(type, "NUM")) {
      term.type = SearchType::kNumber;
    } else if (TextBeginsWith(type, "DATE")) {
      term.type = SearchType::kDate;
      if (std::strlen(type) > 5) {
        std::string order = DateOrderFromFormat(std::string(type + 5).substr(0, 4).c_str());
        term.dateOrder = order;
      }
    } else if (TextBeginsWith(type, "TIME")) {
      term.type = SearchType::kTime;
    }
  }
  if (const char* sens = keys_.TakeValue(name + "CASE"); sens && *sens) {
    term.caseSensitive = IsSwitchOn(sens);
  }
  if (const char* blank = keys_.TakeValue(name + "BLNK"); blank && *blank) {
    term.blank = IsSwitchOn(blank);
  }
  if (const char* dbyte = keys_.TakeValue(name + "DBYTE"); dbyte && *dbyte) {
    term.doubleByte = IsSwitchOn(dbyte);
  }
  if (const char* chars = keys_.TakeValue(name + "CHAR")) {
    term.minLength = std::max(0L, LeadingInt(chars));
  }
  if (const char* wbrk = keys_.TakeValue(name + "WBRK")) term.separators = wbrk;
  if (const char* fbrk = keys_.TakeValue(name + "FBRK"); fbrk && *fbrk) {
    term.boundaries = fbrk;
    term.hasBoundaries = true;
  }
  ReadData(name, term);
  // A CHAR minimum applies even to a term without data. A value shorter than the minimum cancels
  // the whole search: ApplyAllKeys then drops every term and no record is found. Example:
  // NAMECHAR=3 with NAMEDATA=ab cancels it.
  if (static_cast<long>(term.value.size()) < term.minLength) cancelled_ = true;
  if (term.active) term.Prepare();
  // Sort and summary keys are read for inactive terms too, so a field can sort or summarise
  // without being searched.
  ReadSortKey(name, term);
  ReadSummaryKey(name, term);
  // Terms beyond the table's field count are dropped, and this also caps the groups.
  if (term.active && terms_.size() < static_cast<std::size_t>(table_.NumFields())) {
    terms_.push_back(std::move(term));
  }
}

// Each NAMEDATA occurrence adds to the value, and empty ones are skipped unless blanks are
// searched. The first op prefix found serves when COMP gave none. For tokenised ops the pieces are
// tab-separated: DATA=red and DATA=blue give red, a tab, blue.
void SearchCriteria::ReadData(const std::string& name, SearchTerm& term) {
  const std::string key = name + "DATA";
  CriteriaParams::Hit hit;
  while (keys_.Take(key, &hit)) {
    if (!*hit.value && !term.blank) continue;
    term.active = true;
    if (term.op == SearchOp::kNone && IsTermOp(hit.prefix)) term.op = hit.prefix;
    if (hit.required) term.required = true;
    if (!term.value.empty() && IsTokenisedOp(term.op)) term.value.push_back('\t');
    term.value += hit.value;
  }
}

void SearchCriteria::ReadSortKey(const std::string& name, const SearchTerm& term) {
  CriteriaParams::Hit hit;
  const bool sorted = keys_.Take(name + "SORT", &hit);
  // The direction is looked up also without a sort key: the look-up consumes
  // its parameter, which a later term (SET before ASSET) would otherwise take.
  const char* sdir = keys_.TakeValue(name + "SDIR");
  if (!sorted) return;
  // The direction comes from the value's prefix, then from SDIR, else ascending. A position below
  // 1 sets no key, though both parameters are consumed.
  long position = LeadingInt(hit.value);
  SearchOp direction = IsSortDirection(hit.prefix) ? hit.prefix : SearchOp::kNone;
  if (sdir) {
    SearchOp given = SearchOpFromText(sdir);
    if (direction == SearchOp::kNone && IsSortDirection(given)) direction = given;
  }
  if (direction == SearchOp::kNone) direction = SearchOp::kAS;
  if (position < 1) return;
  // A group's fields take consecutive positions; those past the last slot are dropped.
  for (std::size_t k = 0; k < term.fields.size(); ++k) {
    // Example: a two-field group at position 2 fills slots 1 and 2, so its fields sort second and
    // third.
    std::size_t slot = static_cast<std::size_t>(position - 1) + k;
    if (slot >= sortKeys_.size()) break;
    sortKeys_[slot] = {true, term.type, term.fields[k], direction, term.dateOrder};
  }
}

void SearchCriteria::ReadSummaryKey(const std::string& name, const SearchTerm& term) {
  const char* summ = keys_.TakeValue(name + "SUMM");
  if (!summ || !IsSwitchOn(summ)) return;
  for (int field : term.fields) {
    summaryKeys_.push_back({term.type, term.caseSensitive, field, term.dateOrder});
  }
}

// Two forms are read, each numbered from 1 and stopping at the first missing number. GROUPnFIELD
// lists names split at space, tab, plus, minus, comma or period. GROUPnFIELDS repeats one name per
// parameter. Unknown names are skipped, and a group left with none makes no term while numbering
// goes on. Both stop once the terms fill every slot.
void SearchCriteria::ReadGroups() {
  const std::size_t slots = static_cast<std::size_t>(std::max(table_.NumFields(), 0));
  for (int n = 1; n <= SHRT_MAX && terms_.size() < slots; ++n) {
    const std::string group = "GROUP" + std::to_string(n);
    const char* list = keys_.TakeValue(group + "FIELD");
    if (!list || !*list) break;
    std::vector<int> fields;
    std::string names(list);
    // Example: the list Name, City yields Name, then an empty piece that is skipped, then City.
    for (std::size_t start = 0; start < names.size();) {
      std::size_t end = names.find_first_of(kGroupSeparators, start);
      if (end == std::string::npos) end = names.size();
      int field = table_.FieldIndex(names.substr(start, end - start).c_str());
      if (end > start && field >= 0) fields.push_back(field);
      start = end + 1;
    }
    if (!fields.empty()) ParseTerm(group, std::move(fields));
  }
  for (int n = 1; n <= SHRT_MAX && terms_.size() < slots; ++n) {
    const std::string group = "GROUP" + std::to_string(n);
    std::vector<int> fields;
    bool named = false;
    while (const char* field = keys_.TakeValue(group + "FIELDS")) {
      named = true;
      int index = table_.FieldIndex(field);
      if (index >= 0) fields.push_back(index);
    }
    if (!named) break;
    if (!fields.empty()) ParseTerm(group, std::move(fields));
  }
}

void SearchCriteria::ApplyAllKeys() {
  // A cancelled search keeps no terms, so no other ALL setting has any effect.
  if (cancelled_) {
    terms_.clear();
    return;
  }
  if (const char* sens = keys_.TakeValue("ALLCASE"); sens && *sens) {
    for (SearchTerm& t : terms_) {
      t.caseSensitive = IsSwitchOn(sens);
      // Case affects the prepared text scanners, so they are rebuilt for the new setting.
      if (t.type == SearchType::kText) t.PrepareScanners();
    }
  }
  if (const char* dbyte = keys_.TakeValue("ALLDBYTE"); dbyte && *dbyte) {
    for (SearchTerm& t : terms_) t.doubleByte = IsSwitchOn(dbyte);
  }
  if (const char* cset = keys_.TakeValue("ALLCSET"); cset && *cset) {
    char mode = UpperChar(*cset);
    if (mode == 'I' || mode == 'M') charSetMode_ = mode;
  }
  if (const char* hits = keys_.TakeValue("ALLHIT")) scoreCap_ = std::max(0L, LeadingInt(hits));
  // With summary keys, every found record scores exactly 1, overriding ALLHIT.
  if (!summaryKeys_.empty()) scoreCap_ = 1;
  const char* reqd = keys_.TakeValue("ALLREQD");
  // FIELDREQD is read only when ALLREQD is present but empty.
  if (reqd && !*reqd) reqd = keys_.TakeValue("FIELDREQD");
  if (reqd && *reqd) {
    for (SearchTerm& t : terms_) t.required = IsRequiredText(reqd);
  }
}

// A record scores the sum of its terms' counts. It scores 0 when there are no terms or a required
// term does not match. The sum keeps its low 28 bits and is then capped by ALLHIT, where 0 means
// no cap. Example: counts 3 and 2 with ALLHIT=4 give 4.
int64_t SearchCriteria::Evaluate(int64_t record) const {
  if (terms_.empty()) return 0;
  int64_t score = 0;
  for (const SearchTerm& term : terms_) {
    int64_t count = term.Count(table_, record);
    if (term.required && count == 0) return 0;
    score += count;
  }
  score &= kScoreMask;
  if (scoreCap_ > 0 && score > scoreCap_) score = scoreCap_;
  return score;
}

// Equal groups hash equally: text hashes its upper-cased bytes unless the key
// is case-sensitive, numbers their value. `*alone` is set when a value (NaN)
// equals nothing, so the record makes a group of its own.
uint64_t SearchCriteria::SummaryHash(int64_t record, bool* alone, double* numbers) const {
  // Each text key contributes a byte-wise hash of its cell, upper-cased unless the key is
  // case-sensitive, with a null cell hashed as empty. Each number key contributes the bits of its
  // value. The number values are also written in key order to `numbers`, which needs one slot per
  // non-text key.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const SummaryKey& key : summaryKeys_) {
    if (key.type == SearchType::kText) {
      const char* v = table_.GetCell(record, key.field);
      uint64_t h = 0xCBF29CE484222325ull;
      for (const char* p = v ? v : ""; *p; ++p) {
        h = (h ^ static_cast<unsigned char>(key.caseSensitive ? *p : UpperChar(*p))) *
            0x100000001B3ull;
      }
      hash = Mix(hash, h);
    } else {
      double v = ReadTypedValue(table_, record, key.field, key.type, key.dateOrder);
      *numbers++ = v;
      if (std::isnan(v)) *alone = true;
      // Turning -0 into 0 before taking the bits makes two equal values hash alike.
      if (v == 0) v = 0;  // -0 and 0 are one group
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      hash = Mix(hash, bits);
    }
  }
  return hash;
}

// Confirms a group whose hash matched, since different values can hash alike. Texts are compared
// from the table and numbers from the values saved at hashing, walked in the same key order.
bool SearchCriteria::SameGroup(int64_t a, const double* aNumbers, int64_t b,
                               const double* bNumbers) const {
  for (const SummaryKey& key : summaryKeys_) {
    if (key.type == SearchType::kText) {
      if (TextCompare(table_.GetCell(a, key.field), table_.GetCell(b, key.field),
                      key.caseSensitive) != 0) {
        return false;
      }
    } else if (*aNumbers++ != *bNumbers++) {
      return false;
    }
  }
  return true;
}

// Without summary keys, each found record is its own item with groupCount 0. With them, each item
// is the first found record of a group, and its groupCount counts the group's records. nextOpener
// and openerNumbers get one entry per item, so an item's index also indexes them.
RecordList SearchCriteria::FindAll() const {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  RecordList items;
  // Groups by hash: the first item opening a group with that hash, and for
  // each item the next opener with the same hash (kNone ends the chain).
  std::unordered_map<uint64_t, std::size_t> firstOpener;
  std::vector<std::size_t> nextOpener;
  // The number keys' values of each opener (`width` per item), and of the record at hand.
  std::size_t width = 0;
  for (const SummaryKey& key : summaryKeys_) width += key.type != SearchType::kText;
  std::vector<double> openerNumbers, numbers(width);
  const int64_t records = table_.NumRecords();
  for (int64_t r = 0; r < records; ++r) {
    int64_t score = Evaluate(r);
    if (score <= 0) continue;
    if (summaryKeys_.empty()) {
      items.push_back({score, r, 0});
      continue;
    }
    bool alone = false;
    uint64_t hash = SummaryHash(r, &alone, numbers.data());
    std::size_t chain = kNone;
    // A record with a NaN key never enters the map, so it always opens a group of its own.
    if (!alone) {
      auto [slot, isNew] = firstOpener.try_emplace(hash, items.size());
      if (!isNew) chain = slot->second;
    }
    bool joined = false;
    // Example: A, B and C share hash h, A and B are in city X and C is in city Y. A opens item 0.
    // B matches item 0, which raises its count to 2. C finds no match, so nextOpener[0] becomes 1
    // and C opens item 1.
    for (std::size_t i = chain; i != kNone && !joined; i = nextOpener[i]) {
      if (SameGroup(items[i].record, openerNumbers.data() + i * width, r, numbers.data())) {
        ++items[i].groupCount;
        joined = true;
      }
    }
    if (joined) continue;
    if (chain != kNone) {
      // A new group under a taken hash joins the end of its chain.
      std::size_t last = chain;
      while (nextOpener[last] != kNone) last = nextOpener[last];
      nextOpener[last] = items.size();
    }
    nextOpener.push_back(kNone);
    openerNumbers.insert(openerNumbers.end(), numbers.begin(), numbers.end());
    // The opener keeps its own score; records that join later only raise groupCount.
    items.push_back({score, r, 1});
  }
  return items;
}

// A decimal RANDSEED parameter fixes the seed. Otherwise a fresh seed is drawn and added to the
// parameters as randseed. Either way it is reported through seedSlot_.
unsigned SearchCriteria::RandomSeed() {
  unsigned seed;
  const char* given = params_.Find("RANDSEED");
  if (given && *given) {
    seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  } else {
    seed = std::random_device{}();
    char text[32];
    std::snprintf(text, sizeof text, "randseed=%u", seed);
    params_.Parse(text, false);
  }
  if (seedSlot_) *seedSlot_ = seed;
  return seed;
}

// Sort slots count only from position 1 on, and the first unset slot ends the keys. With positions
// 1 and 3, only the first is used.
void SearchCriteria::Sort(RecordList& items) {
  std::vector<const SortKey*> keys;
  for (const SortKey& key : sortKeys_) {
    if (!key.set) break;
    keys.push_back(&key);
  }
  const std::size_t n = items.size(), width = keys.size();
  // Each item's key values are read once, before sorting: numbers (and the
  // random draws of "RA" keys) as doubles, texts as pointers into the table.
  std::vector<double> numbers(n * width);
  std::vector<const char*> texts(n * width);
  // The generator is seeded once, at the first RA key, and every RA key draws one value per item
  // from it. Shifting right by 11 keeps 53 bits, which a double holds exactly.
  std::mt19937_64 random;
  bool seeded = false;
  for (std::size_t k = 0; k < width; ++k) {
    const SortKey& key = *keys[k];
    if (key.direction == SearchOp::kRA && !seeded) {
      random.seed(RandomSeed());
      seeded = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = i * width + k;
      if (key.direction == SearchOp::kRA) {
        numbers[at] = static_cast<double>(random() >> 11);
      } else if (key.type == SearchType::kText) {
        // Text keys are kept as pointers into the table, so the table must not change until the
        // sort ends.
        const char* v = table_.GetCell(items[i].record, key.field);
        texts[at] = v ? v : "";
      } else {
        numbers[at] = ReadTypedValue(table_, items[i].record, key.field, key.type, key.dateOrder);
      }
    }
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Higher scores come first. Ties go through the keys in order, with DE reversing the comparison,
  // so NaN numbers come last ascending and first descending. RA keys compare their draws as
  // numbers.
  auto before = [&](std::size_t a, std::size_t b) {
    if (items[a].score != items[b].score) return items[a].score > items[b].score;
    for (std::size_t k = 0; k < width; ++k) {
      const SortKey& key = *keys[k];
      std::size_t ia = a * width + k, ib = b * width + k;
      int c = key.type == SearchType::kText && key.direction != SearchOp::kRA
                  ? TextCompare(texts[ia], texts[ib])
                  : CompareNumbers(numbers[ia], numbers[ib]);
      if (key.direction == SearchOp::kDE) c = -c;
      if (c != 0) return c < 0;
    }
    return false;
  };
  // The sort is stable, so items that tie on every key keep table order. Sorting indices moves
  // each item only once, when the result is built.
  std::stable_sort(order.begin(), order.end(), before);
  RecordList sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(items[i]);
  items.swap(sorted);
}
