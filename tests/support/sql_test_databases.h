// Real databases for the SQL tests: a private odbcinst.ini and odbc.ini
// (unixODBC is pointed at them through ODBCSYSINI and ODBCINI, which engine
// processes started by the tests inherit), an SQLite data source, and a
// private PostgreSQL server started on 127.0.0.1 for the test run.
#pragma once

#include <string>
#include <vector>

#include "sql/odbc_library.h"

// A PostgreSQL server in a temporary folder: initdb, then pg_ctl on a free
// port of 127.0.0.1 with its socket in the folder (as the "postgres" account
// when the tests run as root). Stopped and removed when destroyed.
class PgTestServer {
 public:
  PgTestServer();
  ~PgTestServer();
  PgTestServer(const PgTestServer&) = delete;
  PgTestServer& operator=(const PgTestServer&) = delete;

  bool Running() const { return running_; }
  // Whether PostgreSQL's server programs are installed.
  bool Installed() const { return !bin_.empty(); }
  // Why the server did not start: the step that failed, with initdb's and
  // the server's logs; "" when it runs or is not installed.
  const std::string& Failure() const { return failure_; }
  int Port() const { return port_; }
  // The superuser the data source logs in as (trusted, no password).
  static const char* User() { return "vantix"; }
  // Stops the server at once (clients see their connection end).
  void Stop();
  // Starts the stopped server again on the same port and data; false when
  // it did not start.
  bool Start();
  // Runs an SQL script through psql as the superuser; false on failure.
  bool Psql(const std::string& script) const;

 private:
  std::string RunAs(const std::string& command) const;
  void Fail(const std::string& step);

  std::string folder_;    // data, socket and log; owned by the server's account
  std::string bin_;       // the server's program folder
  int port_ = 0;          // listening port on 127.0.0.1
  bool running_ = false;  // pg_ctl start succeeded and no Stop since
  std::string failure_;   // see Failure
};

// A fresh, empty database on `server` named `prefix` with the process id and
// a counter, as a libpq connection string; "" when it could not be made.
std::string FreshPgDatabase(const PgTestServer& server, const std::string& prefix);

// The process-wide test data sources, made on first use: "vantix_sqlite"
// (a fresh SQLite file) and kDocDataSource (another) always, "vantix_pg"
// when a PostgreSQL server could be started. The environment variables are
// set on first use.
// The SQLite data source the documentation's examples use, by the name its
// pages give it; its tables are the examples' own.
constexpr const char* kDocDataSource = "catalogue";

struct SqlTestDatabases {
  std::string folder;          // holds the ini files and the SQLite file
  std::string sqliteFile;      // the SQLite database
  PgTestServer* pg = nullptr;  // null when PostgreSQL is not available
  std::string pgFailure;       // why an installed PostgreSQL did not start, with its logs
};
SqlTestDatabases& TestDatabases();

// For a test of the PostgreSQL data source: true when its server runs. When
// PostgreSQL is installed but the test server did not start, the calling
// test fails with initdb's and the server's logs (a skip would pass
// unnoticed); the caller skips whenever it returns false.
bool PgAvailable();

// Writes odbcinst.ini and an odbc.ini with the given data source sections
// into `folder` and points ODBCSYSINI and ODBCINI there.
void WriteOdbcIni(const std::string& folder, const std::string& dataSources);
// The odbc.ini section of an SQLite data source; a busy wait is capped at
// `busyMillis`.
std::string SqliteDataSource(const std::string& dsn, const std::string& file, int busyMillis);
// The odbc.ini section of a PostgreSQL data source on 127.0.0.1.
std::string PgDataSource(const std::string& dsn, int port);

// The path of the driver manager the engine loads.
constexpr const char* kOdbcLibraryPath = "/usr/lib/x86_64-linux-gnu/libodbc.so.2";

// The driver manager's entry points, loaded once for the test run.
const OdbcApi& TestOdbcApi();

// The statements that make the sample table `table` afresh: 25 rows of
// (id, name, note); row 3's name holds quotes, row 4's non-ASCII text, row
// 5's is NULL, every fifth note is NULL and row 7's is `longNote`.
std::vector<std::string> SampleTableStatements(const std::string& table,
                                               const std::string& longNote);
