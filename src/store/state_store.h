// StateStore: where the engine keeps the files a site changes (tables and
// their ".hdr" files today; carts, orders, globals, the mail queue and the
// triggers table are meant to follow). Paths are relative to the engine's
// working folder, with "/" between components.
//
// Two backends: the folder backend (the default) is the working folder
// itself with in-process locks; the PostgreSQL backend keeps every file as a
// row of one table and locks names with advisory locks, so that several
// engine hosts share one site.
//
// Every file has a version: a number that changes with every change of the
// file and is 0 for a file that does not exist. Replace compares it and
// swaps; Append and the rest change the file whatever its version.
//
// Locks: StoreLock holds the exclusive locks of a set of names for a short
// critical section. The names are taken in one order (sorted bytewise), so
// two sections over overlapping sets never wait on each other in a circle;
// a wait that would close a circle anyway (nested sections) is refused with
// kDeadlock rather than left to hang.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CheckedRwLock;

enum class StoreResult {
  kOk = 0,
  kNotFound,         // no such file (or folder)
  kVersionChanged,   // Replace: the file's version is not the expected one
  kExists,           // Rename: the target exists
  kDeadlock,         // a lock would close a wait circle; refused
  kConnectionLost,   // the store's server went away during the operation
  kUnavailable,      // the store cannot be reached at all
  kFailed,           // any other failure (a write the system refused)
};

// The result's name as messages show it ("ok", "not found", "connection lost",
// "store unavailable", ...).
const char* StoreResultName(StoreResult result);

struct StoredFile {
  std::string bytes;
  uint64_t version = 0;  // 0: the file does not exist
};

// Replace's `expected` that accepts any current version.
constexpr uint64_t kAnyVersion = UINT64_MAX;

class StateStore {
 public:
  virtual ~StateStore();

  // "folder" or "postgresql".
  virtual const char* Kind() const = 0;
  // True when other engine hosts may change the files: cached copies must be
  // checked with IsCurrent and changes must be made under StoreLock.
  virtual bool Shared() const = 0;

  virtual StoreResult Read(const std::string& path, StoredFile* file) = 0;
  // Replaces the file's bytes when its version is `expected` (0: the file
  // must not exist; kAnyVersion: whatever it is). `*version` (may be null)
  // receives the new version.
  virtual StoreResult Replace(const std::string& path, std::string_view bytes, uint64_t expected,
                              uint64_t* version) = 0;
  // Appends `bytes`, creating the file when missing. When the file is not
  // empty and its last byte is no line end (CR or LF), `endFirst` is written
  // before the bytes.
  virtual StoreResult Append(const std::string& path, std::string_view bytes,
                             std::string_view endFirst, uint64_t* version) = 0;
  // Renames `from` to `to`; kExists when `to` exists (nothing changes).
  virtual StoreResult Rename(const std::string& from, const std::string& to) = 0;
  virtual StoreResult Remove(const std::string& path) = 0;
  // The names of the files directly inside `folder` ("" for the top), sorted
  // bytewise; subfolders are not listed. A folder that does not exist lists
  // nothing (folders exist only through their files in a shared store).
  virtual StoreResult List(const std::string& folder, std::vector<std::string>* names) = 0;
  // Every file below `folder` ("" for all), as paths, sorted bytewise.
  virtual StoreResult ListAll(const std::string& folder, std::vector<std::string>* paths) = 0;
  // The current versions of `paths` (0 for a missing file), in one round trip.
  virtual StoreResult Versions(const std::vector<std::string>& paths,
                               std::vector<uint64_t>* versions) = 0;

  // Staleness of a cached copy. Stamp() is read before the copy is read from
  // the store; the copy of `path` at `version` is current while no change of
  // the file was announced since and the store's change feed was connected
  // throughout. A store without other writers (the folder) answers true.
  virtual uint64_t Stamp() const { return 0; }
  virtual bool IsCurrent(const std::string& path, uint64_t version, uint64_t stamp) const;

 protected:
  friend class StoreLock;
  StateStore();
  // The cross-host part of StoreLock: the in-process locks are already held.
  // Names come sorted and unique; on failure nothing stays locked.
  virtual StoreResult LockShared(const std::vector<std::string>& names);
  virtual void UnlockShared(const std::vector<std::string>& names);

 private:
  // The in-process lock of a name, made on first use and kept while the
  // store lives (names are few: one per state file locked).
  CheckedRwLock& NameLock(const std::string& name);

  std::mutex nameLocksGuard_;                                          // guards nameLocks_
  std::map<std::string, std::unique_ptr<CheckedRwLock>> nameLocks_;  // by name
};

// Holds the exclusive locks of `names` (duplicates ignored) for its lifetime.
// Re-entrant for the thread that holds a name. Check Held() before relying
// on it: a refused or failed lock leaves nothing held.
class StoreLock {
 public:
  StoreLock(StateStore& store, std::vector<std::string> names);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  bool Held() const { return result_ == StoreResult::kOk; }
  StoreResult Result() const { return result_; }

 private:
  StateStore& store_;
  std::vector<std::string> names_;  // sorted, unique
  std::size_t local_ = 0;           // in-process locks held (a prefix of names_)
  StoreResult result_ = StoreResult::kOk;
};

// The process's store: the folder backend until ConfigureStateStore installs
// another. Safe to call from any thread.
StateStore& CurrentStateStore();
// True when the current store is shared (one atomic read).
bool StateStoreIsShared();
// Start-up: `conninfo` empty keeps the folder backend, else opens the
// PostgreSQL backend (connecting, creating its table when missing, starting
// its listener). False with `error` when it cannot; the folder backend then
// stays. Call before requests run; the store lives until the process ends.
bool ConfigureStateStore(const std::string& conninfo, std::string* error);

// Files that stay on each host's disk whatever the store, and are never
// exported to it: the host's preferences (the preferences file,
// "version.txt", "CacheSizePrefs", a sandbox's "SandBoxPrefs") and the
// installation files (error messages, conversions, browser table, the
// sandbox and hosting registries). `name` is a file name without folders.
bool IsHostFileName(const std::string& name);

// Whether the file at store path `storePath` is kept in a shared store: not
// a host file, and not the triggers table, whose thread still runs on each
// host.
bool IsSharedStateFile(const std::string& storePath);

// With a shared store, whether the engine's file `path` lives in it: inside
// the working folder and IsSharedStateFile; `*storePath` receives its store
// path. Always false with the folder backend.
bool SharedStatePath(const std::string& path, std::string* storePath);

// The store path of `path` (as the engine names files: relative to the
// working folder or absolute): relative to the working folder, normalised,
// "/" separated. False when it lies outside the working folder.
bool StorePathFor(const std::string& path, std::string* storePath);
