/*
 * Loads the ODBC driver manager with dlopen, fills an OdbcApi table by looking up each
 * "SQL"-prefixed entry point with dlsym, and publishes the table through an atomic pointer that
 * OdbcLibrary reads. Tables and library handles from successful loads are never freed, so pointers
 * handed out stay valid. The statement time-out is a separate atomic, clamped at zero.
 */
#include "sql/odbc_library.h"

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

// The store after filling makes the table's entries visible to any thread that loads the pointer.
std::atomic<const OdbcApi*> gLibrary{nullptr};
std::atomic<long> gStatementTimeout{30};

// Looks up `name` into `slot`; false (and logged) when the library lacks it.
template <typename Function>
bool Resolve(void* handle, const char* name, Function* slot, void (*log)(const char*)) {
  *slot = reinterpret_cast<Function>(dlsym(handle, name));
  if (*slot) return true;
  // Each missing name is logged on its own.
  std::string message = "SQL library has no entry point ";
  log((message + name).c_str());
  return false;
}

bool ResolveAll(void* handle, OdbcApi* api, void (*log)(const char*)) {
  bool ok = true;
// "SQL" #member turns AllocEnv into "SQLAllocEnv"; Resolve runs before `&& ok`, so every entry is
// tried and each missing one is logged, not just the first.
#define VANTIX_ODBC_ENTRY(member) ok = Resolve(handle, "SQL" #member, &api->member, log) && ok
  VANTIX_ODBC_ENTRY(AllocEnv);
  VANTIX_ODBC_ENTRY(AllocConnect);
  VANTIX_ODBC_ENTRY(SetConnectOption);
  VANTIX_ODBC_ENTRY(Connect);
  VANTIX_ODBC_ENTRY(AllocStmt);
  VANTIX_ODBC_ENTRY(GetInfo);
  VANTIX_ODBC_ENTRY(SetStmtOption);
  VANTIX_ODBC_ENTRY(ExecDirect);
  VANTIX_ODBC_ENTRY(GetStmtAttr);
  VANTIX_ODBC_ENTRY(RowCount);
  VANTIX_ODBC_ENTRY(NumResultCols);
  VANTIX_ODBC_ENTRY(DescribeCol);
  VANTIX_ODBC_ENTRY(BindCol);
  VANTIX_ODBC_ENTRY(Fetch);
  VANTIX_ODBC_ENTRY(ExtendedFetch);
  VANTIX_ODBC_ENTRY(GetData);
  VANTIX_ODBC_ENTRY(Error);
  VANTIX_ODBC_ENTRY(FreeStmt);
  VANTIX_ODBC_ENTRY(Disconnect);
  VANTIX_ODBC_ENTRY(FreeConnect);
  VANTIX_ODBC_ENTRY(FreeEnv);
#undef VANTIX_ODBC_ENTRY
  return ok;
}

}  // namespace

const OdbcApi* LoadOdbcLibrary(const char* path, void (*log)(const char* message)) {
  if (!path || !*path) return nullptr;
  std::string message = "SQL library not loaded: ";
  // RTLD_NOW binds every symbol at load, so unresolved dependencies fail here; RTLD_LOCAL keeps
  // the library's symbols out of the global scope.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    // dlerror can return null; the path is logged then.
    log((message + (reason ? reason : path)).c_str());
    return nullptr;
  }
  auto api = std::make_unique<OdbcApi>();
  if (!ResolveAll(handle, api.get(), log)) {
    log((message + path + " lacks entry points").c_str());
    // The partly filled table is freed by unique_ptr as it goes out of scope.
    dlclose(handle);
    return nullptr;
  }
  // Kept for the life of the process: searches on other threads may hold it.
  const OdbcApi* loaded = api.release();
  // Replaces any earlier table, which stays allocated.
  gLibrary = loaded;
  return loaded;
}

const OdbcApi* OdbcLibrary() { return gLibrary; }

// Negative values become 0, e.g. -5 gives 0.
void SetSqlStatementTimeout(long seconds) { gStatementTimeout = seconds < 0 ? 0 : seconds; }

long SqlStatementTimeout() { return gStatementTimeout; }
