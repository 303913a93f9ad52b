// The ODBC driver manager, loaded once by path at start-up, and the entry
// points the SQL searches call through.
//
// LoadOdbcLibrary is called before the request threads start; afterwards the
// loaded table is only read (OdbcLibrary), from any thread. The driver
// manager itself must allow calls on different handles from several threads.
#pragma once

#include <sql.h>
#include <sqlext.h>

// The entry points; every one is set when a library is loaded.
struct OdbcApi {
  decltype(&::SQLAllocEnv) AllocEnv;
  decltype(&::SQLAllocConnect) AllocConnect;
  decltype(&::SQLSetConnectOption) SetConnectOption;
  decltype(&::SQLConnect) Connect;
  decltype(&::SQLAllocStmt) AllocStmt;
  decltype(&::SQLGetInfo) GetInfo;
  decltype(&::SQLSetStmtOption) SetStmtOption;
  decltype(&::SQLExecDirect) ExecDirect;
  decltype(&::SQLGetStmtAttr) GetStmtAttr;
  decltype(&::SQLRowCount) RowCount;
  decltype(&::SQLNumResultCols) NumResultCols;
  decltype(&::SQLDescribeCol) DescribeCol;
  decltype(&::SQLBindCol) BindCol;
  decltype(&::SQLFetch) Fetch;
  decltype(&::SQLExtendedFetch) ExtendedFetch;
  decltype(&::SQLGetData) GetData;
  decltype(&::SQLError) Error;
  decltype(&::SQLFreeStmt) FreeStmt;
  decltype(&::SQLDisconnect) Disconnect;
  decltype(&::SQLFreeConnect) FreeConnect;
  decltype(&::SQLFreeEnv) FreeEnv;
};

// A call succeeded: SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline bool OdbcSucceeded(SQLRETURN result) {
  return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}

// Loads the driver manager at `path` (empty or null: none) with immediate
// binding and looks up every entry point. A library that fails to load or
// lacks an entry point counts as none; the reason goes to `log`. Returns the
// loaded table, or null. A later successful load replaces the table; the
// earlier library stays loaded (tables handed out stay valid).
const OdbcApi* LoadOdbcLibrary(const char* path, void (*log)(const char* message));

// The loaded entry points, or null when SQL is not available.
const OdbcApi* OdbcLibrary();

// Seconds an SQL statement may run before the driver is asked to end it
// (0: no limit). Set at start-up from the preferences; 30 until then.
void SetSqlStatementTimeout(long seconds);
long SqlStatementTimeout();
