// SQL pages end to end: every case under tests/sql/cases runs against the
// real engine once per data source (SQLite, and PostgreSQL when a server
// could be started), with @DSN@ in the case standing for the data source.
// Each run starts from a fresh "goods" table; the case "locked" runs while
// another connection holds that table locked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../e2e/case_runner.h"
#include "../support/sql_test_databases.h"
#include "sql/sql_search.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCaseDir = fs::path(VANTIX_TEST_DATA) / "sql" / "cases";

std::unique_ptr<SqlSearch> Exec(const std::string& dsn, const std::string& statement) {
  auto search = std::make_unique<SqlSearch>(TestOdbcApi());
  SqlSearchRequest request;
  request.dsn = dsn.c_str();
  request.statement = statement.c_str();
  EXPECT_TRUE(search->Execute(request)) << statement << ": " << search->ErrorMessage();
  return search;
}

// goods: the sample table with a 600-character note in row 7.
void MakeGoods(const std::string& dsn) {
  std::string longNote;
  for (int i = 0; i < 60; ++i) longNote += "0123456789";
  for (const std::string& statement : SampleTableStatements("goods", longNote))
    Exec(dsn, statement);
}

struct PageRun {
  std::string dsn;
  std::string file;
};

std::vector<PageRun> Runs() {
  std::vector<PageRun> runs;
  std::vector<std::string> files;
  std::error_code error;  // unreadable: no runs (see CaseFiles in e2e/e2e_cases_test.cpp)
  for (const auto& entry : fs::directory_iterator(kCaseDir, error)) {
    if (entry.path().extension() == ".case") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  for (const char* dsn : {"vantix_sqlite", "vantix_pg"}) {
    for (const std::string& file : files) runs.push_back({dsn, file});
  }
  return runs;
}

std::string RunName(const testing::TestParamInfo<PageRun>& info) {
  std::string name = info.param.dsn + "_" + info.param.file.substr(0, info.param.file.size() - 5);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class SqlE2EPage : public testing::TestWithParam<PageRun> {};

TEST_P(SqlE2EPage, Passes) {
  const PageRun& run = GetParam();
  SqlTestDatabases& databases = TestDatabases();
  const bool pg = run.dsn == "vantix_pg";
  if (pg && !PgAvailable()) GTEST_SKIP() << "no PostgreSQL server";
  MakeGoods(run.dsn);
  std::ifstream in(kCaseDir / run.file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text = Replaced(Replaced(text, "@DSN@", run.dsn), "@ODBCLIB@", kOdbcLibraryPath);
  std::string path = databases.folder + "/" + run.dsn + "_" + run.file;
  std::ofstream(path, std::ios::binary) << text;
  std::unique_ptr<SqlSearch> lock;
  if (run.file == "locked.case") {
    lock =
        Exec(run.dsn, pg ? "begin; lock table goods in access exclusive mode" : "begin exclusive");
  }
  for (const std::string& failure : RunCaseFile(path)) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqlE2EPage, testing::ValuesIn(Runs()), RunName);

}  // namespace
