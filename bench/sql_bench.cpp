// SQL searches against a 100,000-row SQLite table through its ODBC driver,
// beside a direct ODBC program that makes the same calls:
// - a page of 10 rows with the found count (forward-only cursor: the rows are
//   counted by reading and the statement executed again);
// - the last page (startAt 99,991), reached by skipping rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sql/sql_search.h"

namespace {

// Ordering by the integer primary key gives every execution the same row order, so skipping kRows
// - 10 rows always lands on the same last ten rows.
constexpr const char* kStatement = "select id, name, price from big order by id";
// Also the upper bound of the recursive insert, so ids run from 1 to 100,000 and the last page
// skips kRows - 10 = 99,990 rows.
constexpr int kRows = 100000;

// Built once by Database(): it holds the temporary folder with the ODBC configuration and the
// SQLite file, and the loaded ODBC function table that every benchmark shares.
struct BenchDatabase {
  std::string folder;
  const OdbcApi* api = nullptr;

  BenchDatabase() {
    char pattern[] = "/tmp/vantix-sqlbench-XXXXXX";
    folder = mkdtemp(pattern);
    std::ofstream(folder + "/odbcinst.ini")
        << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    std::ofstream(folder + "/odbc.ini")
        << "[bench]\nDriver=SQLite3\nDatabase=" << folder << "/big.sqlite\nTimeout=1000\n";
    // The ini files and these variables must be in place before the driver manager is loaded and
    // the first statement connects, since unixODBC reads ODBCSYSINI and ODBCINI to find the driver
    // and the bench data source.
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    api = LoadOdbcLibrary("/usr/lib/x86_64-linux-gnu/libodbc.so.2", [](const char*) {});
    Run("create table big(id integer primary key, name varchar(40), price integer)");
    // The recursive query counts x from 1 to kRows; row x gets the name 'Item x' and the price x %
    // 1000, so row 1500 has price 500.
    Run("with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
        std::to_string(kRows) + ") insert into big select x, 'Item ' || x, x % 1000 from c");
  }
  ~BenchDatabase() { std::filesystem::remove_all(folder); }

  void Run(const std::string& statement) const {
    SqlSearch search(*api);
    SqlSearchRequest request;
    request.dsn = "bench";
    request.statement = statement.c_str();
    search.Execute(request);
  }
};

// The first benchmark to call this builds the database before its timed loop; the static's
// destructor deletes the folder at exit.
const BenchDatabase& Database() {
  static BenchDatabase database;
  return database;
}

// The direct program: connect, execute, count by fetching, execute again,
// bind three columns, skip `skip` rows unbound, read 10 rows, free.
void DirectPage(const OdbcApi& api, int skip, bool count, benchmark::State& state) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  api.AllocEnv(&env);
  api.AllocConnect(env, &dbc);
  api.Connect(dbc, (SQLCHAR*)"bench", SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS);
  api.AllocStmt(dbc, &stmt);
  api.ExecDirect(stmt, (SQLCHAR*)kStatement, SQL_NTS);
  int64_t found = 0;
  // A forward-only cursor cannot return to the start, so counting reads every row, closes the
  // cursor with SQL_CLOSE and executes the statement again.
  if (count) {
    while (OdbcSucceeded(api.Fetch(stmt))) ++found;
    api.FreeStmt(stmt, SQL_CLOSE);
    api.ExecDirect(stmt, (SQLCHAR*)kStatement, SQL_NTS);
  }
  // Rows are skipped with nothing bound, so no column data is copied; the loop ends early if Fetch
  // stops succeeding.
  for (int i = 0; i < skip && OdbcSucceeded(api.Fetch(stmt)); ++i) {
  }
  char values[3][64];
  SQLLEN lengths[3];
  for (SQLUSMALLINT c = 0; c < 3; ++c) {
    api.BindCol(stmt, c + 1, SQL_C_CHAR, values[c], sizeof values[c], &lengths[c]);
  }
  std::size_t bytes = 0;
  for (int i = 0; i < 10 && OdbcSucceeded(api.Fetch(stmt)); ++i) {
    for (int c = 0; c < 3; ++c) bytes += std::strlen(values[c]);
  }
  api.FreeStmt(stmt, SQL_DROP);
  api.Disconnect(dbc);
  api.FreeConnect(dbc);
  api.FreeEnv(env);
  benchmark::DoNotOptimize(bytes + found);
  (void)state;
}

// The same page through SqlSearch: Count() gives the found count, and FetchRow asks for rows by
// index from skip until it returns something other than SqlFetch::Row.
void EnginePage(const OdbcApi& api, int skip, bool count) {
  SqlSearch search(api);
  SqlSearchRequest request;
  request.dsn = "bench";
  request.statement = kStatement;
  search.Execute(request);
  int64_t found = count ? search.Count() : 0;
  std::size_t bytes = 0;
  for (int p = skip; p < skip + 10 && search.FetchRow(p) == SqlFetch::Row; ++p) {
    for (int c = 0; c < 3; ++c) bytes += std::strlen(search.Value(c));
  }
  benchmark::DoNotOptimize(bytes + found);
}

void BM_SqlPageWithCount_Direct(benchmark::State& state) {
  const OdbcApi& api = *Database().api;
  for (auto _ : state) DirectPage(api, 0, true, state);
}
BENCHMARK(BM_SqlPageWithCount_Direct)->Unit(benchmark::kMillisecond);

void BM_SqlPageWithCount_Engine(benchmark::State& state) {
  const OdbcApi& api = *Database().api;
  for (auto _ : state) EnginePage(api, 0, true);
}
BENCHMARK(BM_SqlPageWithCount_Engine)->Unit(benchmark::kMillisecond);

void BM_SqlLastPage_Direct(benchmark::State& state) {
  const OdbcApi& api = *Database().api;
  for (auto _ : state) DirectPage(api, kRows - 10, false, state);
}
BENCHMARK(BM_SqlLastPage_Direct)->Unit(benchmark::kMillisecond);

void BM_SqlLastPage_Engine(benchmark::State& state) {
  const OdbcApi& api = *Database().api;
  for (auto _ : state) EnginePage(api, kRows - 10, false);
}
BENCHMARK(BM_SqlLastPage_Engine)->Unit(benchmark::kMillisecond);

}  // namespace
