// The engine-wide database cache: every table file is loaded once, shared by
// all requests and threads, and guarded by its own deadlock-refusing lock.
//
// Code uses a table through a DBLocker on its stack: OpenDatabase fills the
// locker, which holds the table and its lock until ReturnItem or destruction.
// The returned table pointer is valid only while the locker holds it; use it
// for reading under a read lock and for changes under a write lock.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "base/cache.h"
#include "base/rw_lock.h"
#include "base/strings.h"
#include "db/table.h"

class StoreLock;

class OutputStream;

// Carries the result code of an open back to the opener (base/result_codes.h).
struct DBOpenParameters {
  int resultCode = 0;
};

// One cached table and its lock. The cache creates, opens and closes it.
//
// A table in the shared state store is also locked across hosts: the first
// write hold of a thread takes the store's lock of the table too, reads the
// table again when another host changed it, and the release that ends that
// hold writes the changes to the store before letting the store's lock go.
class CachedTable : public CheckedRwLock {
 public:
  CachedTable();
  ~CachedTable() override;

  // Loads the table at `path`; on failure the code is in `params`.
  bool Open(const char* path, DBOpenParameters* params);
  // Mode 1 commits pending changes first, mode 0 discards them.
  void Close(int mode);
  const char* Path() const { return path_.c_str(); }
  FileTable* Table() const { return table_.get(); }

  bool Lock(LockType type, bool mayWait = true) override;
  void Unlock() override;
  // For the cache, while nobody uses the item: false when a table from the
  // store is no longer current there, so that it is loaded again.
  bool IsValid() const;
  // Under a lock: the table is the store's newest as far as this host knows.
  bool IsCurrent() const { return loadCode_ == 0 && (!table_ || table_->IsCurrentInStore()); }
  // The code of the last load from the store (0 after a good one).
  int LoadCode() const { return loadCode_; }
  // The table's files live in the shared state store (fixed when opened).
  bool InStore() const { return inStore_; }

 private:
  bool TakeStoreLock(bool upgrade);
  void ReleaseStoreLock();

  std::unique_ptr<FileTable> table_;  // the loaded table, null once closed
  std::string path_;                               // the cache key it was opened with
  bool inStore_ = false;              // the table is the shared store's, not a local file
  int loadCode_ = 0;                  // result of the last reload from the store
  // The store's lock, held by one thread for its write hold and the holds it
  // takes inside it; only that thread touches these while it holds them.
  std::unique_ptr<StoreLock> storeLock_;
  std::thread::id storeHolder_;
  int holderDepth_ = 0;
};

using DBCache = TCache<CachedTable, String, DBOpenParameters>;
using DBLocker = TCacheLocker<CachedTable, String, DBOpenParameters>;

// Creates the process's cache with `capacity` items (start-up, once). Until
// then DatabaseCache() creates one of 100 items on first use.
void CreateDatabaseCache(int capacity);
DBCache& DatabaseCache();

// Resolves `name` as written in the template at `templatePath` (see
// base/file_names.h), then opens it as OpenDatabaseAtPath does.
FileTable* OpenDatabase(DBLocker& locker, const char* templatePath, const char* name,
                                     const char* rootFolder, RwLock::LockType type,
                                     OutputStream* errorOutput);
// The same for the template and document root of the current request.
FileTable* OpenDatabaseForTemplate(DBLocker& locker, const char* name,
                                                RwLock::LockType type, OutputStream* errorOutput);
// A table a template names by a path already resolved: maps the engine's own
// table names as MapPageDatabaseName does, checks sandbox access on the
// result, opens the table through the cache into `locker` and takes its lock.
// Returns null after writing the failure's message to `errorOutput` (may be
// null); with `report` a refusal is also written into the page.
FileTable* OpenDatabaseAtPath(DBLocker& locker, const char* path, RwLock::LockType type,
                              OutputStream* errorOutput, bool report);
// The same for a path that needs no resolution and no check: the engine's own
// work with its own tables (error messages, scripts, settings).
FileTable* OpenDatabaseByPath(DBLocker& locker, const char* path, RwLock::LockType type,
                                           OutputStream* errorOutput);

// `table` (open in the cache) again, by the path it was opened with, not by
// its name, for another lock type.
FileTable* ReopenDatabase(DBLocker& locker, const Table& table, RwLock::LockType type,
                          OutputStream* errorOutput);

// The engine's own table names: the preferences file, "SandBoxPrefs",
// "Users.db", "ErrorMessages.db", ... are taken from the engine's working
// folder or from the current sandbox's folder, wherever a template names them.
// `*special` (may be null) tells whether the path named one of them. Follows
// the sandbox test: in root mode the engine's tables.
std::string MapSpecialDatabaseName(const std::string& path, bool* special = nullptr);
// The table a page's (resolved) path names into `*mapped`. On a thread bound
// to a sandbox, whatever its root mode, the engine's own names lead to the
// sandbox's copies ("Users.db", "ErrorMessages.db", "SandBoxPrefs", ...) and
// those the sandbox has no copy of (the preferences file, the sandbox
// registry, its scripts, the hosting tables) give false; elsewhere as
// MapSpecialDatabaseName.
bool MapPageDatabaseName(const std::string& path, std::string* mapped);

// Commits every cached table whose write lock can be had at once; tables in
// use are left for a later sweep. Only one sweep runs at a time.
void CommitSweep();
// Closes every unused table the current request may access, committing it.
void FlushAllDatabases();
