// The search engine on generated tables: three criteria (a word search, a
// number range and an equality, all required) over 100,000 rows x 10 fields
// beside a hand-written loop doing the same comparisons over the loaded table
// and SQLite running the equivalent SELECT on the same rows (in memory, no
// index); sorting and summarising 50,000 found items; a cache hit on tables
// of two sizes; and the criteria over a table of 5,000 rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/text_util.h"
#include "db/search.h"
#include "db/search_cache.h"
#include "db/table.h"
#include "tags/shared/db_tag_support.h"

namespace {

constexpr int kFields = 10;
const char* const kCities[] = {"Paris",  "London", "Rome",   "Oslo",   "Berlin", "Madrid", "Vienna",
                               "Prague", "Dublin", "Lisbon", "Athens", "Warsaw", "Riga"};
const char* const kWords[] = {"red",   "blue",  "green", "apple", "pie",  "sky",  "car", "house",
                              "stone", "river", "tree",  "cloud", "bird", "lamp", "door"};

// Field 0 id, 1 title (three words), 2 price, 3 city, 4 distinct key, 5-9 filler.
std::string TableText(int rows) {
  std::string text = "id\ttitle\tprice\tcity\tkey\tf5\tf6\tf7\tf8\tf9\r";
  unsigned seed = 2024;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int r = 0; r < rows; ++r) {
    text += std::to_string(r) + '\t';
    for (int w = 0; w < 3; ++w) text += std::string(w ? " " : "") + kWords[next() % 15];
    text += '\t' + std::to_string(next() % 1000) + '.' + std::to_string(next() % 100);
    text += '\t' + std::string(kCities[next() % 13]);
    text += "\tk" + std::to_string(next() % 1000000);
    for (int f = 5; f < kFields; ++f) text += "\tfiller" + std::to_string(next() % 97);
    text += '\r';
  }
  return text;
}

const Table& MemoryTable(int rows) {
  static std::vector<std::pair<int, std::unique_ptr<FileTable>>> tables;
  for (auto& [n, t] : tables) {
    if (n == rows) return *t;
  }
  auto t = std::make_unique<FileTable>();
  t->InitNamed("bench");
  t->LoadFromText(TableText(rows).c_str());
  tables.emplace_back(rows, std::move(t));
  return *tables.back().second;
}

const char kThreeCriteria[] =
    "titledata=red&pricetype=num&rnpricedata=100 500&eqcitydata=paris&ALLREQD=T&rank=off";

int64_t RunSearch(const Table& table, const char* query) {
  CgiParameters params;
  params.Parse(query, false);
  return static_cast<int64_t>(Search(table, params, nullptr).size());
}

void BM_SearchThreeCriteria(benchmark::State& state) {
  const Table& table = MemoryTable(static_cast<int>(state.range(0)));
  int64_t found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(found = RunSearch(table, kThreeCriteria));
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SearchThreeCriteria)->Arg(100000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A case-insensitive word search through all ten fields of 100,000 rows; the
// token is in no row, so every field byte is scanned. Range 0: a token whose
// first letter is rare ("Zurich"), range 1: one whose first five letters start
// every filler field ("FILLET": a candidate to check in half the fields).
void BM_WordSearchAllFields(benchmark::State& state) {
  const Table& table = MemoryTable(100000);
  int64_t fieldBytes = 0;
  for (int64_t r = 0; r < table.NumRecords(); ++r) {
    for (int f = 0; f < kFields; ++f) fieldBytes += static_cast<int64_t>(std::strlen(table.GetCell(r, f)));
  }
  const char* query = state.range(0) == 0
                          ? "group1field=id,title,price,city,key,f5,f6,f7,f8,f9&group1data=Zurich"
                          : "group1field=id,title,price,city,key,f5,f6,f7,f8,f9&group1data=FILLET";
  int64_t found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(found = RunSearch(table, query));
  if (found != 0) state.SkipWithError("the token was found");
  state.SetBytesProcessed(state.iterations() * fieldBytes);
}
BENCHMARK(BM_WordSearchAllFields)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The criteria of script/bench's search page over its 1,000-row table, in process.
void BM_SearchPageCriteria(benchmark::State& state) {
  std::ifstream in(std::string(VANTIX_BENCH_PAGES) + "/search_rows.db", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FileTable table;
  table.InitNamed("rows");
  table.LoadFromText(text.c_str());
  int64_t found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(found = RunSearch(table, "titledata=red&max=20&rank=off"));
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchPageCriteria)->Unit(benchmark::kMicrosecond);

// Case-insensitive substring, as the word search compares.
bool ContainsIgnoringCase(const char* hay, const char* needle, std::size_t n) {
  for (const char* p = hay; *p; ++p) {
    if (UpperChar(*p) == UpperChar(*needle) && TextCompareN(p, needle, n) == 0) return true;
  }
  return false;
}

void BM_HandLoopThreeCriteria(benchmark::State& state) {
  const Table& table = MemoryTable(100000);
  int64_t found = 0;
  for (auto _ : state) {
    std::vector<int64_t> records;
    for (int64_t r = 0; r < table.NumRecords(); ++r) {
      if (!ContainsIgnoringCase(table.GetCell(r, 1), "red", 3)) continue;
      double price = std::strtod(table.GetCell(r, 2), nullptr);
      if (price < 100 || price > 500) continue;
      if (TextCompare(table.GetCell(r, 3), "paris") != 0) continue;
      records.push_back(r);
    }
    found = static_cast<int64_t>(records.size());
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * table.NumRecords());
}
BENCHMARK(BM_HandLoopThreeCriteria)->Unit(benchmark::kMillisecond);

void BM_SqliteThreeCriteria(benchmark::State& state) {
  const Table& table = MemoryTable(100000);
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t(id, title, price REAL, city, key, f5, f6, f7, f8, f9)", nullptr,
               nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  for (int64_t r = 0; r < table.NumRecords(); ++r) {
    for (int f = 0; f < kFields; ++f) {
      sqlite3_bind_text(insert, f + 1, table.GetCell(r, f), -1, SQLITE_STATIC);
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT rowid FROM t WHERE title LIKE '%red%' AND price BETWEEN 100 AND 500 "
                     "AND city = 'paris' COLLATE NOCASE",
                     -1, &select, nullptr);
  int64_t found = 0;
  for (auto _ : state) {
    std::vector<int64_t> records;
    while (sqlite3_step(select) == SQLITE_ROW) records.push_back(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    found = static_cast<int64_t>(records.size());
    benchmark::DoNotOptimize(records.data());
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * table.NumRecords());
}
BENCHMARK(BM_SqliteThreeCriteria)->Unit(benchmark::kMillisecond);

// 50,000 found items ordered by a number key, then a text key.
void BM_SortFiftyThousand(benchmark::State& state) {
  const Table& table = MemoryTable(50000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunSearch(table,
                                       "idtype=num&geiddata=0&ALLHIT=1&pricetype=num&"
                                       "pricesort=1&titlesort=2"));
  }
}
BENCHMARK(BM_SortFiftyThousand)->Unit(benchmark::kMillisecond);

// The same search unsorted, to set the sort's share apart.
void BM_FindFiftyThousandUnsorted(benchmark::State& state) {
  const Table& table = MemoryTable(50000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunSearch(table, "idtype=num&geiddata=0&rank=off"));
  }
}
BENCHMARK(BM_FindFiftyThousandUnsorted)->Unit(benchmark::kMillisecond);

// A summary over a field whose values are nearly all distinct; the argument
// is the row count, to show the growth is near-linear.
void BM_SummaryDistinct(benchmark::State& state) {
  const Table& table = MemoryTable(static_cast<int>(state.range(0)));
  int64_t groups = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(groups = RunSearch(table, "idtype=num&geiddata=0&keysumm=T&rank=off"));
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_SummaryDistinct)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A cache hit on a file table of `rows` rows: the time must not grow with it.
void BM_CacheHit(benchmark::State& state) {
  char folder[] = "/tmp/vantix-search-bench-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  std::string path = std::string(folder) + "/t.db";
  std::ofstream(path, std::ios::binary) << TableText(static_cast<int>(state.range(0)));
  FileTable table;
  table.Load(path.c_str());
  const char query[] = "titledata=red&cache=T";
  for (auto _ : state) {
    CgiParameters params;
    params.Parse(query, false);
    benchmark::DoNotOptimize(CachedSearch(table, params, nullptr)->size());
  }
  table.Unload(Table::kUnloadDiscard);
  TheSearchCache().Clear();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CacheHit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// 10,000 appends with an autonumber to a table of 100,000 rows (memory-backed
// file, AutoCommit off): the largest number is kept, not searched for again.
void BM_TenThousandAutonumberAppends(benchmark::State& state) {
  char folder[] = "/dev/shm/vantix-append-bench-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  std::string path = std::string(folder) + "/t.db";
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << TableText(100000);
    FileTable table;
    table.Load(path.c_str());
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i) {
      std::string id = std::to_string(NextAutonumber(table, "id"));
      const char* row[kFields] = {id.c_str(), "new row", "1.5", "Paris", "k", "", "", "", "", ""};
      table.AppendRecord(row);
    }
    state.PauseTiming();
    if (table.NumRecords() != 110000) state.SkipWithError("appends lost");
    table.Unload(Table::kUnloadDiscard);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TenThousandAutonumberAppends)->Unit(benchmark::kMillisecond);

}  // namespace
