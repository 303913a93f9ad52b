#include "sql/sql_search.h"

#include <strings.h>

#include <atomic>
#include <cstring>

namespace {

// Columns wider than this many characters (or of unknown width) are read in
// pieces instead of bound, so a driver's huge reported size costs no memory.
constexpr SQLULEN kWidestBoundColumn = 1024;
// A character may take four bytes in UTF-8; numbers need room for sign,
// point and exponent beyond their precision.
constexpr std::size_t kBoundSlack = 24;
constexpr std::size_t kPieceSize = 4096;

std::atomic<int> gOpenConnections{0};

bool IsLongType(SQLSMALLINT type) {
  return type == SQL_LONGVARCHAR || type == SQL_LONGVARBINARY || type == SQL_WLONGVARCHAR;
}

}  // namespace

int OpenSqlConnections() { return gOpenConnections.load(std::memory_order_relaxed); }

SqlSearch::~SqlSearch() { ReleaseHandles(); }

void SqlSearch::ReleaseHandles() {
  if (stmt_ != SQL_NULL_HSTMT) api_.FreeStmt(stmt_, SQL_DROP);
  if (dbc_ != SQL_NULL_HDBC) {
    if (connected_) gOpenConnections.fetch_sub(1, std::memory_order_relaxed);
    connected_ = false;
    api_.Disconnect(dbc_);
    api_.FreeConnect(dbc_);
  }
  if (env_ != SQL_NULL_HENV) api_.FreeEnv(env_);
  stmt_ = SQL_NULL_HSTMT;
  dbc_ = SQL_NULL_HDBC;
  env_ = SQL_NULL_HENV;
}

void SqlSearch::RecordError() {
  SQLCHAR state[6] = {0};
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN result =
      api_.Error(env_, dbc_, stmt_, state, &native, message, sizeof message, &length);
  if (!OdbcSucceeded(result)) {
    errorState_ = "HY000";
    errorMessage_ = "the driver gave no diagnostic";
    return;
  }
  errorState_ = reinterpret_cast<const char*>(state);
  errorMessage_ = reinterpret_cast<const char*>(message);
}

bool SqlSearch::Fail() {
  RecordError();
  ReleaseHandles();
  columns_.clear();
  count_ = 0;
  return false;
}

bool SqlSearch::Execute(const SqlSearchRequest& request) {
  statement_ = request.statement ? request.statement : "";
  if (!OdbcSucceeded(api_.AllocEnv(&env_))) return Fail();
  if (!OdbcSucceeded(api_.AllocConnect(env_, &dbc_))) return Fail();
  api_.SetConnectOption(dbc_, SQL_LOGIN_TIMEOUT, static_cast<SQLULEN>(request.loginTimeout));
  auto text = [](const char* value) {
    return const_cast<SQLCHAR*>(reinterpret_cast<const SQLCHAR*>(value));
  };
  if (!OdbcSucceeded(api_.Connect(dbc_, text(request.dsn), SQL_NTS, text(request.user), SQL_NTS,
                                  text(request.password), SQL_NTS))) {
    return Fail();
  }
  connected_ = true;
  gOpenConnections.fetch_add(1, std::memory_order_relaxed);
  if (!OdbcSucceeded(api_.AllocStmt(dbc_, &stmt_))) return Fail();
  scrollable_ = DriverScrolls();
  api_.SetStmtOption(stmt_, SQL_ROWSET_SIZE, 1);
  api_.SetStmtOption(stmt_, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
  api_.SetStmtOption(stmt_, SQL_QUERY_TIMEOUT, static_cast<SQLULEN>(request.statementTimeout));
  SQLRETURN executed = api_.ExecDirect(stmt_, text(statement_.c_str()), SQL_NTS);
  if (!OdbcSucceeded(executed) && executed != SQL_NO_DATA) return Fail();
  if (!ReadCursorType(executed)) return Fail();
  if (scrollable_) {
    SQLLEN rows = -1;
    if (!OdbcSucceeded(api_.RowCount(stmt_, &rows))) return Fail();
    count_ = rows;
  }
  DescribeColumns();
  return true;
}

// Rows are fetched by position when the driver has dynamic cursors, or static
// ones (the kind asked for) that fetch by absolute position and count their
// rows exactly; otherwise the cursor is read forward and rows are counted.
bool SqlSearch::DriverScrolls() {
  SQLULEN options = 0;
  api_.GetInfo(dbc_, SQL_SCROLL_OPTIONS, &options, sizeof options, nullptr);
  if (options & SQL_SO_DYNAMIC) return true;
  if (!(options & SQL_SO_STATIC)) return false;
  SQLUINTEGER fetches = 0, counts = 0;
  api_.GetInfo(dbc_, SQL_STATIC_CURSOR_ATTRIBUTES1, &fetches, sizeof fetches, nullptr);
  api_.GetInfo(dbc_, SQL_STATIC_CURSOR_ATTRIBUTES2, &counts, sizeof counts, nullptr);
  return (fetches & SQL_CA1_ABSOLUTE) && (counts & SQL_CA2_CRC_EXACT);
}

// A driver that could not give the static cursor says so with 01S02; a
// forward-only one it fell back to cannot fetch by position.
bool SqlSearch::ReadCursorType(SQLRETURN executed) {
  if (executed != SQL_SUCCESS_WITH_INFO) return true;
  SQLCHAR state[6] = {0};
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!OdbcSucceeded(api_.Error(SQL_NULL_HENV, SQL_NULL_HDBC, stmt_, state, &native, message,
                                sizeof message, &length)) ||
      std::strcmp(reinterpret_cast<const char*>(state), "01S02") != 0) {
    return true;
  }
  SQLULEN cursor = SQL_CURSOR_STATIC;
  if (!OdbcSucceeded(
          api_.GetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, &cursor, SQL_IS_INTEGER, nullptr))) {
    return false;
  }
  if (static_cast<SQLUINTEGER>(cursor) == SQL_CURSOR_FORWARD_ONLY) scrollable_ = false;
  return true;
}

void SqlSearch::DescribeColumns() {
  columns_.clear();
  SQLSMALLINT count = 0;
  if (!OdbcSucceeded(api_.NumResultCols(stmt_, &count)) || count <= 0) return;
  columns_.reserve(count);
  for (SQLUSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[128] = {0};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!OdbcSucceeded(api_.DescribeCol(stmt_, i, name, sizeof name, &nameLength, &type, &size,
                                        &digits, &nullable))) {
      break;
    }
    Column& column = columns_.emplace_back();
    column.name = reinterpret_cast<const char*>(name);
    column.isLong = IsLongType(type) || size == 0 || size > kWidestBoundColumn;
    if (!column.isLong) column.buffer.resize(size * 4 + kBoundSlack);
  }
  BindColumns();
}

void SqlSearch::BindColumns() {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    Column& column = columns_[i];
    if (column.isLong) continue;
    if (!OdbcSucceeded(api_.BindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR,
                                    column.buffer.data(), static_cast<SQLLEN>(column.buffer.size()),
                                    &column.indicator))) {
      columns_.resize(i);  // this column and those after it are not available
      return;
    }
  }
}

void SqlSearch::UnbindColumns() {
  if (!columns_.empty()) api_.FreeStmt(stmt_, SQL_UNBIND);
}

int SqlSearch::ColumnIndex(const char* name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (strcasecmp(columns_[i].name.c_str(), name) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Executes the statement again to return to its first row. Only statements
// with a result are executed again: an insert or update must not run twice.
bool SqlSearch::Reexecute() {
  if (stmt_ == SQL_NULL_HSTMT || columns_.empty()) return false;
  api_.FreeStmt(stmt_, SQL_CLOSE);
  auto text = const_cast<SQLCHAR*>(reinterpret_cast<const SQLCHAR*>(statement_.c_str()));
  next_ = 0;
  current_ = -1;
  if (!OdbcSucceeded(api_.ExecDirect(stmt_, text, SQL_NTS))) {
    RecordError();
    return false;
  }
  return true;
}

int64_t SqlSearch::Count() {
  if (count_ >= 0 || scrollable_) return count_;
  if (stmt_ == SQL_NULL_HSTMT || columns_.empty()) return count_ = 0;
  // Rows are only counted here, so their values need not be converted.
  UnbindColumns();
  int64_t rows = next_;
  while (OdbcSucceeded(api_.Fetch(stmt_))) ++rows;
  count_ = rows;
  Reexecute();
  BindColumns();
  return count_;
}

SqlFetch SqlSearch::FetchForward() {
  SQLRETURN result = api_.Fetch(stmt_);
  if (result == SQL_NO_DATA) {
    if (count_ < 0) count_ = next_;
    return SqlFetch::End;
  }
  if (!OdbcSucceeded(result)) {
    RecordError();
    return SqlFetch::Error;
  }
  current_ = next_++;
  return SqlFetch::Row;
}

// Passes over the rows before `position` without converting their values.
SqlFetch SqlSearch::PassRows(int64_t position) {
  if (next_ >= position) return SqlFetch::Row;
  UnbindColumns();
  SqlFetch outcome = SqlFetch::Row;
  while (next_ < position && (outcome = FetchForward()) == SqlFetch::Row) {
  }
  BindColumns();
  return outcome;
}

SqlFetch SqlSearch::FetchRow(int64_t position) {
  if (stmt_ == SQL_NULL_HSTMT || columns_.empty() || position < 0) return SqlFetch::End;
  if (position == current_) return SqlFetch::Row;
  for (Column& column : columns_) column.read = false;
  current_ = -1;
  if (scrollable_) {
    SQLULEN fetched = 0;
    SQLUSMALLINT status[1] = {0};
    SQLRETURN result = api_.ExtendedFetch(stmt_, SQL_FETCH_ABSOLUTE,
                                          static_cast<SQLLEN>(position + 1), &fetched, status);
    if (result == SQL_NO_DATA) return SqlFetch::End;
    if (!OdbcSucceeded(result)) {
      RecordError();
      return SqlFetch::Error;
    }
    current_ = position;
    return SqlFetch::Row;
  }
  if (position < next_ && !Reexecute()) return SqlFetch::Error;
  SqlFetch passed = PassRows(position);
  if (passed != SqlFetch::Row) return passed;
  return FetchForward();
}

// Reads the value with SQLGetData in pieces. Ends on the last piece, on a
// NULL indicator (some drivers keep answering success for a NULL), on an
// error or end of data, and when a call makes no progress.
void SqlSearch::ReadWhole(Column& column, int index) {
  column.value.clear();
  column.null = false;
  char piece[kPieceSize];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN result = api_.GetData(stmt_, static_cast<SQLUSMALLINT>(index + 1), SQL_C_CHAR, piece,
                                    sizeof piece, &indicator);
    if (!OdbcSucceeded(result)) break;
    if (indicator == SQL_NULL_DATA) {
      column.null = column.value.empty();
      break;
    }
    std::size_t got = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof piece)
                          ? std::strlen(piece)
                          : static_cast<std::size_t>(indicator);
    column.value.append(piece, got);
    if (result == SQL_SUCCESS || got == 0) break;
  }
  column.read = true;
}

const char* SqlSearch::Value(int index) {
  if (current_ < 0 || index < 0 || index >= ColumnCount()) return nullptr;
  Column& column = columns_[index];
  if (!column.isLong) {
    if (column.indicator == SQL_NULL_DATA) return nullptr;
    bool truncated = column.indicator == SQL_NO_TOTAL ||
                     column.indicator >= static_cast<SQLLEN>(column.buffer.size());
    if (!truncated) return column.buffer.data();
  }
  // A bound value the driver cut short is read again whole.
  if (!column.read) {
    ReadWhole(column, index);
    if (!column.isLong && column.value.empty()) column.value = column.buffer.data();
  }
  return column.null ? nullptr : column.value.c_str();
}
