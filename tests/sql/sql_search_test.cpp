// The SQL search library against real databases: SQLite through its ODBC
// driver (forward-only cursor, rows counted by reading) and a private
// PostgreSQL server (static cursor fetched by position).
#include "sql/sql_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "../support/sql_test_databases.h"

namespace {

const std::string kLong(10000, 'L');

// Runs a statement that must succeed.
void Exec(const char* dsn, const std::string& statement) {
  SqlSearch search(TestOdbcApi());
  SqlSearchRequest request;
  request.dsn = dsn;
  request.statement = statement.c_str();
  ASSERT_TRUE(search.Execute(request)) << statement << ": " << search.ErrorMessage();
}

// items: the sample table with a 10,000-byte note in row 7.
void MakeItems(const char* dsn) {
  for (const std::string& statement : SampleTableStatements("items", kLong)) Exec(dsn, statement);
}

class SqlSearchTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "vantix_pg" && !PgAvailable()) {
      GTEST_SKIP() << "no PostgreSQL server";
    }
    TestDatabases();
    MakeItems(GetParam());
  }
  std::unique_ptr<SqlSearch> Run(const char* statement, long timeout = 30) {
    auto search = std::make_unique<SqlSearch>(TestOdbcApi());
    SqlSearchRequest request;
    request.dsn = GetParam();
    request.statement = statement;
    request.statementTimeout = timeout;
    search->Execute(request);
    return search;
  }
  bool Pg() const { return std::string(GetParam()) == "vantix_pg"; }
};

TEST_P(SqlSearchTest, PagesReadValuesAndCountTheRows) {
  auto search = Run("select id, name, note from items order by id");
  EXPECT_EQ(search->Scrollable(), Pg());
  ASSERT_EQ(search->ColumnCount(), 3);
  EXPECT_EQ(search->ColumnIndex("NAME"), 1);
  EXPECT_EQ(search->ColumnIndex("nothing"), -1);
  EXPECT_EQ(search->Count(), 25);
  // A page in the middle, then values of every kind.
  ASSERT_EQ(search->FetchRow(10), SqlFetch::Row);
  EXPECT_STREQ(search->Value(0), "11");
  ASSERT_EQ(search->FetchRow(2), SqlFetch::Row);  // back: by position or executed again
  EXPECT_STREQ(search->Value(1), "O'Brien \"q\"");
  ASSERT_EQ(search->FetchRow(3), SqlFetch::Row);
  EXPECT_STREQ(search->Value(1), "Grüße €");
  ASSERT_EQ(search->FetchRow(4), SqlFetch::Row);
  EXPECT_EQ(search->Value(1), nullptr);
  EXPECT_EQ(search->Value(2), nullptr);  // a NULL long column ends its read
  ASSERT_EQ(search->FetchRow(6), SqlFetch::Row);
  EXPECT_EQ(search->Value(2), kLong);
  EXPECT_EQ(search->Value(2), kLong);  // asked twice in one row: the same value
  EXPECT_EQ(search->FetchRow(25), SqlFetch::End);
  EXPECT_EQ(search->Count(), 25);
}

TEST_P(SqlSearchTest, CountAfterAWalkCountsEveryRowAndStartsAgain) {
  auto search = Run("select id from items order by id");
  for (int p = 0; p < 12; ++p) ASSERT_EQ(search->FetchRow(p), SqlFetch::Row);
  EXPECT_EQ(search->Count(), 25);
  ASSERT_EQ(search->FetchRow(0), SqlFetch::Row);
  EXPECT_STREQ(search->Value(0), "1");
}

TEST_P(SqlSearchTest, SkippingFarPastTheEndStopsAtTheEnd) {
  auto search = Run("select id from items");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(search->FetchRow(SqlSearch::kUnknownBound - 1), SqlFetch::End);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(search->Count(), 25);
}

TEST_P(SqlSearchTest, AStatementWithoutResultRunsOnceAndCountsZero) {
  auto insert = Run("insert into items values (100, 'new', NULL)");
  EXPECT_EQ(insert->ErrorMessage(), "");
  EXPECT_EQ(insert->ColumnCount(), 0);
  EXPECT_EQ(insert->Count(), 0);
  EXPECT_EQ(insert->FetchRow(0), SqlFetch::End);
  auto check = Run("select count(*) from items where id = 100");
  ASSERT_EQ(check->FetchRow(0), SqlFetch::Row);
  EXPECT_STREQ(check->Value(0), "1");
}

TEST_P(SqlSearchTest, FailuresGiveStateAndMessageAndCountZero) {
  auto bad = Run("selec nothing");
  EXPECT_EQ(bad->ErrorState().size(), 5u);
  EXPECT_NE(bad->ErrorMessage(), "");
  EXPECT_EQ(bad->Count(), 0);
  EXPECT_EQ(bad->FetchRow(0), SqlFetch::End);

  SqlSearch unknown(TestOdbcApi());
  SqlSearchRequest request;
  request.dsn = "no_such_source";
  request.statement = "select 1";
  EXPECT_FALSE(unknown.Execute(request));
  EXPECT_EQ(unknown.ErrorState(), "IM002");
}

// A second connection holds the table locked; the search gives up instead of
// waiting for it: after the statement time-out (PostgreSQL), or after the
// data source's own lock wait (SQLite's driver ignores the statement
// time-out; its "Timeout" is 1 s here).
TEST_P(SqlSearchTest, ALockedTableTimesOut) {
  auto holder = std::make_unique<SqlSearch>(TestOdbcApi());
  SqlSearchRequest lock;
  lock.dsn = GetParam();
  lock.statement = Pg() ? "begin; lock table items in access exclusive mode" : "begin exclusive";
  ASSERT_TRUE(holder->Execute(lock)) << holder->ErrorMessage();
  auto started = std::chrono::steady_clock::now();
  auto search = Run("select id from items", 1);
  search->FetchRow(0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_NE(search->ErrorMessage(), "");
}

// SQLite keeps any length in a column declared narrow: the value outgrows its
// bound buffer and is read again whole.
TEST_P(SqlSearchTest, AValueLongerThanItsDeclaredSizeIsReadWhole) {
  if (Pg()) GTEST_SKIP() << "PostgreSQL enforces declared sizes";
  Exec(GetParam(), "drop table if exists narrow");
  Exec(GetParam(), "create table narrow(v varchar(2))");
  const std::string wide(2000, 'w');
  Exec(GetParam(), "insert into narrow values ('" + wide + "')");
  auto search = Run("select v from narrow");
  ASSERT_EQ(search->FetchRow(0), SqlFetch::Row);
  EXPECT_EQ(search->Value(0), wide);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqlSearchTest, testing::Values("vantix_sqlite", "vantix_pg"));

TEST(SqlLibrary, AMissingLibraryOrEntryPointIsNoLibrary) {
  std::string logged;
  static std::string* sink = &logged;
  auto log = [](const char* message) { *sink += message; };
  EXPECT_EQ(LoadOdbcLibrary("", log), nullptr);
  EXPECT_EQ(LoadOdbcLibrary("/nonexistent/libodbc.so", log), nullptr);
  EXPECT_NE(logged.find("not loaded"), std::string::npos);
  logged.clear();
  // A real library that is no driver manager lacks the entry points.
  EXPECT_EQ(LoadOdbcLibrary("libz.so.1", log), nullptr);
  EXPECT_NE(logged.find("no entry point SQLAllocEnv"), std::string::npos);
}

// The server goes away between searches: the next one reports the failed
// connection instead of hanging.
TEST(SqlServerStopped, TheNextSearchReportsTheConnection) {
  if (!PgAvailable()) GTEST_SKIP() << "no PostgreSQL server";
  PgTestServer server;
  ASSERT_TRUE(server.Running());
  std::string folder = TestDatabases().folder + "/stopped";
  std::filesystem::create_directories(folder);
  std::string previousSys = getenv("ODBCSYSINI"), previousIni = getenv("ODBCINI");
  WriteOdbcIni(folder, PgDataSource("vantix_pg_stopped", server.Port()));
  SqlSearchRequest request;
  request.dsn = "vantix_pg_stopped";
  request.statement = "select 1";
  SqlSearch before(TestOdbcApi());
  EXPECT_TRUE(before.Execute(request)) << before.ErrorMessage();
  server.Stop();
  SqlSearch after(TestOdbcApi());
  EXPECT_FALSE(after.Execute(request));
  EXPECT_EQ(after.ErrorState().substr(0, 2), "08");
  setenv("ODBCSYSINI", previousSys.c_str(), 1);
  setenv("ODBCINI", previousIni.c_str(), 1);
}

}  // namespace
