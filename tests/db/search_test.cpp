#include "db/search.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../support/db_test_folder.h"
#include "base/cgi_parameters.h"
#include "base/result_codes.h"
#include "base/text_util.h"
#include "db/criteria_params.h"
#include "db/search_cache.h"
#include "db/search_criteria.h"
#include "db/search_term.h"
#include "db/table.h"

namespace {

// Six people; dates are month/day/year, the engine's default reading order.
const char kPeople[] =
    "NAME\tAGE\tCITY\tBORN\tAT\tNOTES\r"
    "Smith\t25\tParis\t01/15/1980\t08:30\tred apple\r"
    "smith\t40\tLondon\t03/02/1975\t14:00\tblue sky\r"
    "Jones\t18\tParis\t12/31/1990\t09:15\tred blue\r"
    "Brown\t30\tRome\t06/01/1985\t23:59\tgreen\r"
    "\t105\tOslo\t01/01/2000\t00:00\tblue-red car\r"
    "Smithson\t95\tBerlin\t07/04/1976\t12:00\tapple pie\r";

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.InitNamed("people");
    ASSERT_EQ(table_.LoadFromText(kPeople), kDBOk);
  }
  // Record numbers found by the criteria `query`, in result order.
  std::vector<int64_t> Found(const char* query, RecordList* items = nullptr) {
    CgiParameters params;
    params.Parse(query, false);
    RecordList found = Search(table_, params, nullptr);
    std::vector<int64_t> records;
    for (const FoundItem& item : found) records.push_back(item.record);
    if (items) *items = found;
    return records;
  }

  FileTable table_;
};

using Records = std::vector<int64_t>;

TEST_F(SearchTest, OperatorsWordModesAndTypes) {
  struct {
    const char* query;
    Records expected;
  } cases[] = {
      // Text: word search by default, comparisons with a prefix or COMP.
      {"NAMEdata=smith", {0, 1, 5}},
      {"eqNAMEdata=smith", {0, 1}},
      {"NAMEcomp=eq&NAMEdata=smith", {0, 1}},
      {"eqNAMEdata=smith&NAMEcase=T", {1}},
      {"eqNAMEdata=smith&ALLCASE=T", {1}},
      {"NAMEdata=smith&ALLCASE=T", {1}},
      {"NAMEdata=Smith&ALLCASE=T", {0, 5}},
      {"NAMEdata=Smith&NAMEcase=T&ALLCASE=F", {0, 1, 5}},
      {"eqNAMEdata=[BLANK]", {4}},
      {"neNAMEdata=smith", {2, 3, 4, 5}},
      {"grNAMEdata=smith", {5}},
      {"lsNAMEdata=b", {4}},
      {"bwNAMEdata=sm", {0, 1, 5}},
      {"rnNAMEdata=b k", {2, 3}},
      {"clNAMEdata=a b", {}},
      // Numbers.
      {"AGEtype=num&rnAGEdata=18 30", {0, 2, 3}},
      {"AGEtype=num&mrAGEdata=30", {1, 3, 4, 5}},
      {"AGEtype=num&xrAGEdata=30 18", {0, 2, 3}},
      {"AGEtype=num&xrAGEdata=25", {0, 2}},
      {"AGEtype=num&clAGEdata=100 5", {4, 5}},
      {"AGEtype=num&bwAGEdata=1", {2, 4}},
      {"AGEtype=num&bwAGEdata=-5", {}},
      {"AGEtype=num&grAGEdata=40", {4, 5}},
      {"AGEtype=num&leAGEdata=25", {0, 2}},
      {"AGEtype=num&AGEdata=30", {3}},
      {"AGEtype=num&neAGEdata=1,234", {0, 1, 2, 3, 4, 5}},
      // Dates and times.
      {"BORNtype=date&grBORNdata=01/01/1980", {0, 2, 3, 4}},
      {"BORNtype=date:dmy&eqBORNdata=15/01/1980", {}},
      {"BORNtype=date&rnBORNdata=1/1/1975 12/31/1979", {1, 5}},
      {"ATtype=time&rnATdata=08:00 12:00", {0, 2, 5}},
      // Word modes and boundaries.
      {"NOTESdata=ed", {0, 2, 4}},
      {"NOTESdata=red&NOTESword=WW", {0, 2, 4}},
      {"NOTESdata=red&NOTESword=WW&NOTESfbrk=%20", {0, 2}},
      {"NOTESdata=app&NOTESword=SW", {0, 5}},
      {"NOTESdata=app&NOTESword=WW", {}},
      {"NOTESdata=apple&NOTESword=EF", {5}},
      {"waNOTESdata=red blue", {2, 4}},
      {"wnNOTESdata=red blue", {3, 5}},
      {"woNOTESdata=red blue", {0, 1, 2, 4}},
      {"NOTESdata=red blue", {2}},
      // Groups over several fields.
      {"GROUP1FIELD=NAME CITY&waGROUP1data=smith paris", {0}},
      {"GROUP1FIELD=NAME,NOWHERE&eqGROUP1data=rome", {}},
      {"GROUP1FIELDS=NAME&GROUP1FIELDS=NOTES&waGROUP1data=smith apple", {0, 5}},
      // Required terms, minimum length, nothing usable.
      {"NAMEdata=smith&NOTESdata=apple&ALLREQD=T", {0, 5}},
      {"NAMEdata=smith&NOTESreqd=T&NOTESdata=apple", {0, 5}},
      {"NAMEdata=sm&NAMEchar=3", {}},
      {"NOTESchar=3&NAMEdata=smith", {}},
      {"NOBODYdata=x", {}},
      {"NAMEdata=", {}},
      {"NAMEblnk=T&eqNAMEdata=", {4}},
  };
  for (const auto& c : cases) {
    std::string query = std::string(c.query) + "&rank=off";
    EXPECT_EQ(Found(query.c_str()), c.expected) << c.query;
  }
}

TEST_F(SearchTest, RankingAndSortKeys) {
  struct {
    const char* query;
    Records expected;
  } cases[] = {
      // A required term must match; the others raise the score.
      {"wsNAMEdata=smith&wsNOTESdatarq=blue", {1, 2, 4}},
      // More tokens found rank first; ties keep table order.
      {"woNOTESdata=red blue", {2, 4, 0, 1}},
      {"AGEtype=num&geAGEdata=0&AGEsort=1", {2, 0, 3, 1, 5, 4}},
      {"AGEtype=num&geAGEdata=0&deAGEsort=1", {4, 5, 1, 3, 0, 2}},
      {"AGEtype=num&geAGEdata=0&AGEsort=1&AGEsdir=DE", {4, 5, 1, 3, 0, 2}},
      {"AGEtype=num&geAGEdata=0&NAMEsort=1", {4, 3, 2, 0, 1, 5}},
      {"AGEtype=num&geAGEdata=0&CITYsort=1&deAGEsort=2", {5, 1, 4, 0, 2, 3}},
      // Sort keys stop at the first empty position.
      {"AGEtype=num&geAGEdata=0&deAGEsort=2", {0, 1, 2, 3, 4, 5}},
      // The score cap lets the sort keys decide.
      {"woNOTESdata=red blue&ALLHIT=1&NAMEsort=1", {4, 2, 0, 1}},
      // A group takes consecutive positions; those past the last are dropped.
      {"GROUP1FIELD=CITY NAME AGE NOTES&GROUP1data=o&GROUP1sort=5", {1, 2, 3, 4, 5}},
      {"GROUP1FIELD=CITY NAME&GROUP1data=o&GROUP1sort=1", {5, 1, 4, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.query), c.expected) << c.query;
}

// Every key of a term is looked up, sort key or not: SET's direction look-up
// takes "ASSETsdir" (its "AS" reads as an operator prefix), so ASSET sorts
// ascending.
TEST(SearchKeys, DirectionLookUpConsumesWithoutSortKey) {
  FileTable table;
  table.InitNamed("assets");
  ASSERT_EQ(table.LoadFromText("SET\tASSET\rx\tb\rx\ta\rx\tc\r"), kDBOk);
  CgiParameters params;
  params.Parse("SETdata=x&eqASSETsort=1&ASSETsdir=DE", false);
  std::vector<int64_t> records;
  for (const FoundItem& item : Search(table, params, nullptr)) records.push_back(item.record);
  EXPECT_EQ(records, (Records{1, 0, 2}));
}

TEST_F(SearchTest, SummaryGroupsCountTheirRecords) {
  RecordList items;
  EXPECT_EQ(Found("AGEtype=num&geAGEdata=0&CITYsumm=T&rank=off", &items), (Records{0, 1, 3, 4, 5}));
  std::vector<int64_t> counts;
  for (const FoundItem& item : items) counts.push_back(item.groupCount);
  EXPECT_EQ(counts, (std::vector<int64_t>{2, 1, 1, 1, 1}));
  // Summaries cap the score at 1; names differing in case are one group.
  EXPECT_EQ(Found("bwNAMEdata=s&NAMEsumm=T&rank=off", &items), (Records{0, 5}));
  EXPECT_EQ(items[0].groupCount, 2);
  EXPECT_EQ(items[0].score, 1);
  EXPECT_EQ(Found("AGEtype=num&geAGEdata=0&NAMEsumm=T&NAMEcase=T&rank=off"),
            (Records{0, 1, 2, 3, 4, 5}));
}

// Number keys group by value, not by text, also beside a text key: each
// opener's value is read once and compared with every later record's.
TEST(SearchSummary, NumberKeysGroupByValue) {
  FileTable table;
  table.InitNamed("prices");
  ASSERT_EQ(table.LoadFromText("NAME\tPRICE\tCITY\r"
                               "a\t5\tParis\rb\t5.0\tRome\rc\t05\tParis\rd\t6\tParis\re\t5.00\tParis\r"),
            kDBOk);
  struct {
    const char* query;
    Records openers;
    std::vector<int64_t> counts;
  } cases[] = {
      {"PRICEtype=num&gePRICEdata=0&PRICEsumm=T&rank=off", {0, 3}, {4, 1}},
      {"PRICEtype=num&gePRICEdata=0&PRICEsumm=T&CITYsumm=T&rank=off", {0, 1, 3}, {3, 1, 1}},
      {"PRICEtype=num&gePRICEdata=0&CITYsumm=T&PRICEsumm=T&rank=off", {0, 1, 3}, {3, 1, 1}},
  };
  for (const auto& c : cases) {
    CgiParameters params;
    params.Parse(c.query, false);
    Records openers;
    std::vector<int64_t> counts;
    for (const FoundItem& item : Search(table, params, nullptr)) {
      openers.push_back(item.record);
      counts.push_back(item.groupCount);
    }
    EXPECT_EQ(openers, c.openers) << c.query;
    EXPECT_EQ(counts, c.counts) << c.query;
  }
}

TEST_F(SearchTest, RandomOrderRepeatsWithItsSeed) {
  const char* query = "AGEtype=num&geAGEdata=0&raAGEsort=1";
  CgiParameters first;
  first.Parse(query, false);
  unsigned seed = 0;
  RecordList picked = Search(table_, first, &seed);
  // Without RANDSEED the seed is added so that page links repeat the order.
  ASSERT_NE(first.Find("randseed"), nullptr);
  EXPECT_EQ(std::to_string(seed), first.Find("randseed"));
  std::string again = std::string(query) + "&RANDSEED=" + std::to_string(seed);
  RecordList items;
  Found(again.c_str(), &items);
  ASSERT_EQ(items.size(), picked.size());
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].record, picked[i].record);
  // The order one seed gives is fixed (page links keep their seed), and it
  // is not the table's order.
  EXPECT_EQ(Found("AGEtype=num&geAGEdata=0&raAGEsort=1&RANDSEED=7"), (Records{5, 2, 4, 0, 3, 1}));
}

TEST(SearchNumber, ReadsBothSeparatorStyles) {
  struct {
    const char* text;
    double value;
  } cases[] = {{"1,234.5", 1234.5},    {"1.234,5", 1234.5}, {"1,5", 1.5}, {"1,234", 1234},
               {"1.234", 1.234},       {"-3", -3},          {"x-3", 3},   {"abc", 0},
               {"1,234,567", 1234567}, {"12.5.1", 1251},    {"", 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ReadSearchNumber(c.text), c.value) << c.text;
}

TEST(CriteriaParams, FirstCandidateDecides) {
  struct {
    const char* query;
    bool found;
    const char* value;
    SearchOp prefix;
    bool required;
  } cases[] = {
      {"NAMEDATA=a", true, "a", SearchOp::kNone, false},
      {"eqNameDataRq=b", true, "b", SearchOp::kEQ, true},
      {"xNAMEdata=1&NAMEdata=2", false, "", SearchOp::kNone, false},
      {"NAMEdatax=1&NAMEdata=2", false, "", SearchOp::kNone, false},
      {"zzNAMEdata=1&NAMEdata=2", false, "", SearchOp::kNone, false},
      {"xxxNAMEdata=1&NAMEdata=2", true, "2", SearchOp::kNone, false},
      {"OTHER=1&deNAMEdata=2", true, "2", SearchOp::kDE, false},
  };
  for (const auto& c : cases) {
    CgiParameters params;
    params.Parse(c.query, false);
    CriteriaParams keys(params);
    CriteriaParams::Hit hit;
    ASSERT_EQ(keys.Take("NAMEDATA", &hit), c.found) << c.query;
    if (!c.found) continue;
    EXPECT_STREQ(hit.value, c.value) << c.query;
    EXPECT_EQ(hit.prefix, c.prefix) << c.query;
    EXPECT_EQ(hit.required, c.required) << c.query;
  }
  // Each parameter is used once; repeated keys walk on.
  CgiParameters params;
  params.Parse("NAMEdata=1&AGEdata=x&NAMEdata=2", false);
  CriteriaParams keys(params);
  EXPECT_STREQ(keys.TakeValue("NAMEDATA"), "1");
  EXPECT_STREQ(keys.TakeValue("NAMEDATA"), "2");
  EXPECT_EQ(keys.TakeValue("NAMEDATA"), nullptr);
  EXPECT_STREQ(keys.TakeValue("AGEDATA"), "x");
}

TEST(SearchString, EncodesAndSkipsPagingParameters) {
  CgiParameters params;
  params.Parse("db=a b.db&max=10&NAMEdata=x%26y&startAt=3&Template=t&eqAGEdata=%3C5", false);
  EXPECT_EQ(SearchString(params), "db=a%20b.db&NAMEdata=x%26y&eqAGEdata=%3C5&");
}

TEST(SearchCacheBounds, EvictsByCountAndBytes) {
  auto list = [](std::size_t n) { return std::make_shared<const RecordList>(n); };
  SearchCache byCount(2);
  byCount.Store("a", list(1));
  byCount.Store("b", list(1));
  ASSERT_NE(byCount.Find("a"), nullptr);  // "a" is now the most recent
  byCount.Store("c", list(1));
  EXPECT_EQ(byCount.Count(), 2u);
  EXPECT_EQ(byCount.Find("b"), nullptr);
  SearchCache byBytes(100, 10 * sizeof(FoundItem));
  byBytes.Store("a", list(6));
  byBytes.Store("b", list(6));
  EXPECT_EQ(byBytes.Find("a"), nullptr);
  EXPECT_EQ(byBytes.Bytes(), 6 * sizeof(FoundItem));
  byBytes.Store("huge", list(11));
  EXPECT_EQ(byBytes.Find("huge"), nullptr);
}

class CachedSearchTest : public DBTestFolder {
 protected:
  void TearDown() override {
    TheSearchCache().Clear();
    DBTestFolder::TearDown();
  }
  Records Run(Table& table, const char* query) {
    CgiParameters params;
    params.Parse(query, false);
    Records records;
    std::shared_ptr<const RecordList> found = CachedSearch(table, params, nullptr);
    for (const FoundItem& item : *found) {
      records.push_back(item.record);
    }
    return records;
  }
};

TEST_F(CachedSearchTest, KeyedOnThePathAndRangeCheckedOnUse) {
  WriteFile("a.db", "NAME\rann\rbob\rann\r");
  WriteFile("b.db", "NAME\rbob\rann\r");
  FileTable a, b;
  ASSERT_EQ(a.Load(PathOf("a.db").c_str()), kDBOk);
  ASSERT_EQ(b.Load(PathOf("b.db").c_str()), kDBOk);
  const char* query = "NAMEdata=ann&cache=T&rank=off";
  EXPECT_EQ(Run(a, query), (Records{0, 2}));
  // A same-named search on another table is not served from a's entry.
  EXPECT_EQ(Run(b, query), (Records{1}));
  // Changes are not seen by a cached search ...
  a.SetCell(1, 0, "ann");
  EXPECT_EQ(Run(a, query), (Records{0, 2}));
  // ... but record numbers past the end are never handed out.
  a.DeleteRecord(2);
  EXPECT_EQ(Run(a, query), (Records{0}));
  EXPECT_EQ(Run(a, "NAMEdata=ann&cache=F&rank=off"), (Records{0, 1}));
  a.Unload(Table::kUnloadDiscard);
  b.Unload(Table::kUnloadDiscard);
}

TEST_F(CachedSearchTest, MemoryTablesAreNeverCached) {
  FileTable memory;
  memory.InitNamed("t");
  ASSERT_EQ(memory.LoadFromText("NAME\rann\r"), kDBOk);
  std::size_t before = TheSearchCache().Count();
  EXPECT_EQ(Run(memory, "NAMEdata=ann&cache=T"), (Records{0}));
  EXPECT_EQ(TheSearchCache().Count(), before);
}

}  // namespace

namespace {

// The word search's meaning written byte by byte: every position whose bytes
// equal the token's after upper-casing a-z, then the word mode's boundaries
// (anything but a letter or digit, by default).
bool ReferenceFind(const std::string& v, const std::string& token, WordMode mode, bool exact) {
  if (token.empty()) return v.empty();
  auto fold = [exact](char c) { return exact ? c : UpperChar(c); };
  auto boundary = [&v](std::size_t i) {
    return i >= v.size() || !std::isalnum(static_cast<unsigned char>(v[i]));
  };
  for (std::size_t p = 0; p + token.size() <= v.size(); ++p) {
    bool equal = true;
    for (std::size_t k = 0; k < token.size() && equal; ++k) equal = fold(v[p + k]) == fold(token[k]);
    if (!equal) continue;
    bool starts = p == 0 || boundary(p - 1);
    switch (mode) {
      case WordMode::kAny:
        return true;
      case WordMode::kStartOfValue:
        return p == 0;
      case WordMode::kStartOfWord:
        if (starts) return true;
        break;
      case WordMode::kWholeWord:
        if (starts && boundary(p + token.size())) return true;
        break;
    }
  }
  return false;
}

TEST(WordScan, AgreesWithByteByByteSearch) {
  const std::vector<std::string> values = {
      "", "red", "Red apple", "a RED", "bored", "re-red", "rered", "red\xE9", "\xC9" "cole \xE9" "cole",
      "STRA\xDF" "E stra\xDF" "e", "x-1,5 +2", "a red.", "[red]", "`red@", "long text with no match at all here",
      "0123456789abcdefRED0123456789abcdef", "reD", "r", "aaab aab"};
  const std::vector<std::string> tokens = {"red", "RED", "re",    "r",       "\xE9" "cole", "\xC9" "COLE",
                                           "e",   "-1",  "5",     "stra\xDF" "e", "aab",   "@red",
                                           "`",   "[",   "ed",    "d"};
  const WordMode modes[] = {WordMode::kAny, WordMode::kStartOfWord, WordMode::kWholeWord,
                            WordMode::kStartOfValue};
  for (const std::string& value : values) {
    FileTable table;
    table.InitNamed("words");
    // The value sits in a heap copy of its own row, at whatever alignment it gets.
    ASSERT_EQ(table.LoadFromText(("id\tv\r1\t" + value + "\r").c_str()), kDBOk);
    for (const std::string& token : tokens) {
      for (WordMode mode : modes) {
        for (bool exact : {false, true}) {
          SearchTerm term;
          term.op = SearchOp::kWS;
          term.wordMode = mode;
          term.caseSensitive = exact;
          term.value = token;
          term.fields = {1};
          term.Prepare();
          EXPECT_EQ(term.Count(table, 0) != 0, ReferenceFind(value, token, mode, exact))
              << "value \"" << value << "\" token \"" << token << "\" mode " << static_cast<int>(mode)
              << (exact ? " exact" : "");
        }
      }
    }
  }
}

// A term whose case rule is changed after Prepare searches by the new rule.
TEST(WordScan, FollowsACaseRuleChangedAfterPrepare) {
  FileTable table;
  table.InitNamed("words");
  ASSERT_EQ(table.LoadFromText("id\tv\r1\tRed apple\r"), kDBOk);
  SearchTerm term;
  term.op = SearchOp::kWS;
  term.value = "red";
  term.fields = {1};
  term.Prepare();
  EXPECT_EQ(term.Count(table, 0), 1);
  term.caseSensitive = true;
  EXPECT_EQ(term.Count(table, 0), 0);
  term.value = "Red";
  term.Prepare();
  EXPECT_EQ(term.Count(table, 0), 1);
}

}  // namespace
