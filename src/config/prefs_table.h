// PrefsTable: a key/value settings table (key in the first field, value in
// the second) held in the database cache like any other table, so that
// templates editing the file through the database tags change these very
// rows, and a flush of the cache writes it when nobody uses it. Each use gets
// the table from the cache and takes its lock; the texts handed out are
// interned, so they outlive the table. Callers serialise changes with a lock
// of their own.
#pragma once

#include <memory>
#include <string>

#include "db/db_cache.h"

class FileTable;

class PrefsTable {
 public:
  PrefsTable();
  ~PrefsTable();
  PrefsTable(const PrefsTable&) = delete;
  PrefsTable& operator=(const PrefsTable&) = delete;

  // Opens the file, creating it with the header line only when it does not
  // exist. A file that exists but cannot be read as a table is left untouched
  // and the object works on an in-memory table (logged; never saved).
  void Open(const char* path);
  // Drops the table (and changes not saved) and opens the file again, so that
  // an administrator's edit is read. The caller keeps readers out.
  void Reopen();
  // Value of the first row whose key equals `name` (any case), or null. The
  // text is interned (copied under the table's lock), so a change of the row
  // on another thread never frees what the caller holds.
  const char* Find(const char* name);
  // Replaces the first matching row by the pair, or appends it.
  void Set(const char* name, const char* value);
  // Writes the table to its file; the table's result code (an in-memory
  // table of an unreadable file is never written).
  int Save();

 private:
  // The table for one use, locked for `type` through `locker`; null when it
  // cannot be had, with the cache's result code in `*resultCode` (may be null).
  FileTable* Use(DBLocker& locker, RwLock::LockType type, int* resultCode = nullptr);

  std::string key_;                 // the table's key in the cache; empty without a file
  std::unique_ptr<FileTable> own_;  // in-memory table when the file is unreadable
};
