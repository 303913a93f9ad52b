/*
 * Sets up the databases the SQL tests share: a private PostgreSQL server driven through its
 * command-line programs via std::system, and ini files that point unixODBC at SQLite and
 * PostgreSQL data sources. PgTestServer's constructor runs initdb and then Start. Psql, Stop and
 * Start act on that instance, and the destructor stops it and removes its folder. TestDatabases
 * builds everything once per process and registers cleanup with atexit; PgAvailable and
 * FreshPgDatabase build on its result.
 */
#include "sql_test_databases.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "free_port.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDriverFolder = "/usr/lib/x86_64-linux-gnu/odbc/";

std::string ServerBinFolder() {
  std::string found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
    std::string bin = entry.path().string() + "/bin";
    if (fs::exists(bin + "/pg_ctl") && bin > found) found = bin;
  }
  return found;
}

// Wraps text in single quotes for sh -c without escaping, so a command passed through RunAs must
// not itself contain a single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

PgTestServer::PgTestServer() : bin_(ServerBinFolder()), port_(FreeLocalPort()) {
  char pattern[] = "/tmp/vantix-pg-XXXXXX";
  // When PostgreSQL is not installed, this returns with failure_ empty and running_ false, so
  // tests skip quietly.
  if (bin_.empty()) return;
  if (port_ == 0 || !::mkdtemp(pattern)) {
    Fail(port_ == 0 ? "no free port" : "no temporary folder");
    return;
  }
  folder_ = pattern;
  // As root, initdb and the server run as postgres (see RunAs), so that account must own the
  // folder to create the data and logs in it.
  if (::geteuid() == 0) {
    const passwd* account = ::getpwnam("postgres");
    if (!account || ::chown(folder_.c_str(), account->pw_uid, account->pw_gid) != 0) {
      Fail("no account postgres to run the server as");
      return;
    }
  }
  std::string data = folder_ + "/data";
  // -A trust lets User() connect without a password; initdb's output goes to initdb.log for Fail
  // to report.
  if (std::system(RunAs(bin_ + "/initdb -A trust -E UTF8 --locale=C -U " + User() + " -D " + data +
                        " >" + folder_ + "/initdb.log 2>&1")
                      .c_str()) != 0) {
    Fail("initdb failed");
    return;
  }
  if (!Start()) Fail("pg_ctl start failed");
}

bool PgTestServer::Start() {
  if (running_ || folder_.empty()) return running_;
  // -k puts the Unix socket in the private folder, listen_addresses keeps TCP on loopback, and
  // fsync=off speeds up a throw-away cluster.
  std::string options = "-p " + std::to_string(port_) + " -k " + folder_ +
                        " -c listen_addresses=127.0.0.1 -c fsync=off";
  // -w -t 60 makes pg_ctl wait up to 60 s until the server accepts connections, so success means
  // it is ready.
  running_ = std::system(RunAs(bin_ + "/pg_ctl -w -t 60 -D " + folder_ + "/data -l " + folder_ +
                               "/server.log -o \"" + options + "\" start >/dev/null 2>&1")
                             .c_str()) == 0;
  return running_;
}

void PgTestServer::Fail(const std::string& step) {
  failure_ = "PostgreSQL (" + bin_ + ") is installed, but its test server did not start: " + step;
  // Appends each log found in the folder, cut to its last 4096 bytes with a leading "..."; a
  // missing log gives an empty section.
  for (const char* log : {"/initdb.log", "/server.log"}) {
    if (folder_.empty()) break;
    std::ifstream in(folder_ + log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 4096) text = "..." + text.substr(text.size() - 4096);
    failure_ += "\n" + folder_ + log + ":\n" + text;
  }
}

PgTestServer::~PgTestServer() {
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

void PgTestServer::Stop() {
  // running_ is cleared before stopping, so the destructor's Stop after an explicit Stop does
  // nothing; -m immediate ends clients' connections at once.
  if (!running_) return;
  running_ = false;
  std::system(
      RunAs(bin_ + "/pg_ctl -w -m immediate -D " + folder_ + "/data stop >/dev/null 2>&1").c_str());
}

bool PgTestServer::Psql(const std::string& script) const {
  // The script goes through a file in the server's folder, which avoids quoting it on the command
  // line. As root the file is handed to postgres, so that psql, run as that account, can read it.
  std::string file = folder_ + "/script.sql";
  std::ofstream(file, std::ios::binary) << script;
  if (::geteuid() == 0) {
    if (const passwd* account = ::getpwnam("postgres")) {
      if (::chown(file.c_str(), account->pw_uid, account->pw_gid) != 0) return false;
    }
  }
  // ON_ERROR_STOP=1 makes psql exit non-zero at the first failing statement, which becomes false
  // here.
  return std::system(RunAs(bin_ + "/psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " +
                           std::to_string(port_) + " -U " + User() + " -d postgres -f " + file +
                           " >/dev/null 2>&1")
                         .c_str()) == 0;
}

// The server refuses to run as root: commands run as "postgres" then.
std::string PgTestServer::RunAs(const std::string& command) const {
  if (::geteuid() != 0) return command;
  return "runuser -u postgres -- sh -c " + Quoted(command);
}

void WriteOdbcIni(const std::string& folder, const std::string& dataSources) {
  // DontDLClose=1 asks unixODBC to keep each driver loaded after its connections close.
  std::ofstream(folder + "/odbcinst.ini")
      << "[SQLite3]\nDriver=" << kDriverFolder << "libsqlite3odbc.so\nDontDLClose=1\n\n"
      << "[PostgreSQL]\nDriver=" << kDriverFolder << "psqlodbca.so\nDontDLClose=1\n";
  std::ofstream(folder + "/odbc.ini") << dataSources;
  ::setenv("ODBCSYSINI", folder.c_str(), 1);
  ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
}

std::string SqliteDataSource(const std::string& dsn, const std::string& file, int busyMillis) {
  return "[" + dsn + "]\nDriver=SQLite3\nDatabase=" + file +
         "\nTimeout=" + std::to_string(busyMillis) + "\n\n";
}

std::string PgDataSource(const std::string& dsn, int port) {
  return "[" + dsn + "]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" + std::to_string(port) +
         "\nDatabase=postgres\nUsername=" + PgTestServer::User() + "\n\n";
}

std::string FreshPgDatabase(const PgTestServer& server, const std::string& prefix) {
  static std::atomic<int> counter{0};
  // A static counter plus the process id make names unique within and across processes: prefix "t"
  // in process 4242 gives "t_4242_1", then "t_4242_2". The DROP clears a database left by an
  // earlier process with the same id.
  std::string name = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  if (!server.Psql("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name + ";")) {
    return std::string();
  }
  return "host=127.0.0.1 port=" + std::to_string(server.Port()) + " user=" +
         PgTestServer::User() + " dbname=" + name;
}

SqlTestDatabases& TestDatabases() {
  // The lambda runs once, on the first call, under the thread safety of static initialization.
  static SqlTestDatabases* databases = [] {
    static SqlTestDatabases made;
    // Kept in a static unique_ptr so that the atexit handler can stop the server before the folder
    // is removed.
    static std::unique_ptr<PgTestServer> server = std::make_unique<PgTestServer>();
    char pattern[] = "/tmp/vantix-odbc-XXXXXX";
    made.folder = ::mkdtemp(pattern);
    made.sqliteFile = made.folder + "/test.sqlite";
    std::string sources = SqliteDataSource("vantix_sqlite", made.sqliteFile, 1000);
    sources += SqliteDataSource(kDocDataSource, made.folder + "/catalogue.sqlite", 1000);
    if (server->Running()) {
      made.pg = server.get();
      sources += PgDataSource("vantix_pg", server->Port());
    }
    // Copied even when the server runs, in which case it is ""; PgAvailable reports it.
    made.pgFailure = server->Failure();
    WriteOdbcIni(made.folder, sources);
    // Registered after made and server are constructed, so it runs before their destructors: the
    // server is stopped and deleted first, then the ini folder is removed.
    std::atexit([] {
      server.reset();
      std::error_code ignored;
      fs::remove_all(made.folder, ignored);
    });
    return &made;
  }();
  return *databases;
}

bool PgAvailable() {
  const SqlTestDatabases& databases = TestDatabases();
  // ADD_FAILURE marks the test failed but lets it continue, so the caller can still skip.
  if (!databases.pgFailure.empty()) ADD_FAILURE() << databases.pgFailure;
  return databases.pg != nullptr;
}

const OdbcApi& TestOdbcApi() {
  // Loaded on the first call; the error callback discards messages.
  static const OdbcApi* api = LoadOdbcLibrary(kOdbcLibraryPath, [](const char*) {});
  return *api;
}

std::vector<std::string> SampleTableStatements(const std::string& table,
                                               const std::string& longNote) {
  std::string insert = "insert into " + table + " values ";
  for (int id = 1; id <= 25; ++id) {
    // Row 3's doubled single quote is SQL's escape for one quote inside a literal. Row 5 gets a
    // NULL name here and, as a multiple of five, a NULL note too.
    std::string name = id == 3   ? "'O''Brien \"q\"'"
                       : id == 4 ? "'Grüße €'"
                       : id == 5 ? "NULL"
                                 : "'Item " + std::to_string(id) + "'";
    // The multiple-of-five test comes first, so it decides every fifth row. longNote is placed
    // between quotes as given and must not contain a single quote.
    std::string note = id % 5 == 0 ? "NULL"
                       : id == 7   ? "'" + longNote + "'"
                                   : "'n" + std::to_string(id) + "'";
    // All 25 rows go into one multi-row insert: "(1,'Item 1','n1'),(2,'Item 2','n2'),...".
    insert += (id > 1 ? "," : "") + ("(" + std::to_string(id) + "," + name + "," + note + ")");
  }
  return {"drop table if exists " + table,
          "create table " + table + "(id integer primary key, name varchar(40), note text)",
          insert};
}
