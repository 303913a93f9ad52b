// One SQL statement run on one data source and the cursor over its rows: the
// connection, execution, cursor detection, column description and binding,
// the found count and paging. Knows nothing of pages or contexts.
//
// An SqlSearch owns its environment, connection and statement handles and
// releases them when destroyed. It is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/odbc_library.h"

struct SqlSearchRequest {
  const char* dsn = nullptr;        // data source name
  const char* statement = nullptr;  // executed as given
  const char* user = nullptr;       // null: none
  const char* password = nullptr;   // null: none
  long loginTimeout = 5;            // seconds to connect
  long statementTimeout = 30;       // seconds a statement may run; 0: no limit
};

enum class SqlFetch { Row, End, Error };

class SqlSearch {
 public:
  // Counts beyond this are "unknown" to a walk that only needs a bound.
  static constexpr int64_t kUnknownBound = 2000000000;

  explicit SqlSearch(const OdbcApi& api) : api_(api) {}
  ~SqlSearch();
  SqlSearch(const SqlSearch&) = delete;
  SqlSearch& operator=(const SqlSearch&) = delete;

  // Connects and executes. On failure the handles are released, the found
  // count is 0 and ErrorState/ErrorMessage tell why.
  bool Execute(const SqlSearchRequest& request);

  // The cursor can fetch rows by absolute position.
  bool Scrollable() const { return scrollable_; }
  // The found count: known, or what a scrollable cursor reported (negative:
  // unknown), or counted by reading the rows (all of them, including those a
  // walk already passed) and executing a statement with a result again.
  int64_t Count();
  // The count as an upper bound: known, else kUnknownBound.
  int64_t CountBound() const { return count_ >= 0 ? count_ : kUnknownBound; }

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const std::string& ColumnName(int column) const { return columns_[column].name; }
  // The first column named `name` ignoring case, or -1.
  int ColumnIndex(const char* name) const;

  // Makes the row at `position` (0-based) current: by absolute fetch on a
  // scrollable cursor, else by reading forward (rows before it are passed
  // unbound; going back executes the statement again). Passing stops at the
  // first end of data or error.
  SqlFetch FetchRow(int64_t position);
  // The current row's value of `column` as text; null for NULL or without a
  // current row. Long and truncated values are read whole, once per row.
  const char* Value(int column);

  // The last failure: five-character SQLSTATE and the driver's message.
  const std::string& ErrorState() const { return errorState_; }
  const std::string& ErrorMessage() const { return errorMessage_; }

 private:
  struct Column {
    std::string name;          // as the driver describes it
    bool isLong = false;       // read with SQLGetData, not bound
    std::vector<char> buffer;  // bound value buffer
    SQLLEN indicator = 0;      // length or SQL_NULL_DATA, written at each fetch
    bool read = false;         // `value` holds this row's value
    bool null = false;         // this row's value is NULL
    std::string value;         // the whole value of a long or truncated column
  };

  bool Fail();
  void RecordError();
  void ReleaseHandles();
  void DescribeColumns();
  void BindColumns();
  void UnbindColumns();
  bool DriverScrolls();
  bool ReadCursorType(SQLRETURN executed);
  bool Reexecute();
  SqlFetch FetchForward();
  SqlFetch PassRows(int64_t position);
  void ReadWhole(Column& column, int index);

  const OdbcApi& api_;              // the driver manager's entry points
  SQLHENV env_ = SQL_NULL_HENV;     // environment; null when not allocated
  SQLHDBC dbc_ = SQL_NULL_HDBC;     // connection; null when not allocated
  bool connected_ = false;          // counted in OpenSqlConnections()
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;  // statement; null when not allocated
  std::string statement_;           // the statement text, for a second execution
  bool scrollable_ = false;         // rows are fetched by absolute position
  int64_t count_ = -1;              // found rows; negative while unknown
  int64_t next_ = 0;                // position a forward fetch returns next
  int64_t current_ = -1;            // position of the current row; -1: none
  std::vector<Column> columns_;     // the described columns, in order
  std::string errorState_;          // SQLSTATE of the last failure
  std::string errorMessage_;        // its message
};

// Connections to data sources open at this moment, in every thread (for the
// status page).
int OpenSqlConnections();
