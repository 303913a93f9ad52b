/*
 * Holds the parts of StateStore shared by every backend: result names, the do-nothing cross-host
 * hooks of an unshared store, per-name in-process locks, the process-wide store pointer and the
 * mapping of engine file paths to store paths. StoreLock takes the in-process lock of each sorted
 * name, then the store's LockShared, and releases both in reverse. CurrentStateStore starts with a
 * folder store that ConfigureStateStore may replace once at start-up. SharedStatePath chains
 * StateStoreIsShared, StorePathFor and IsSharedStateFile.
 */
#include "store/state_store.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "base/rw_lock.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "store/folder_store.h"
#include "store/pg_store.h"

const char* StoreResultName(StoreResult result) {
  switch (result) {
    case StoreResult::kOk: return "ok";
    case StoreResult::kNotFound: return "not found";
    case StoreResult::kVersionChanged: return "changed by another writer";
    case StoreResult::kExists: return "already exists";
    case StoreResult::kDeadlock: return "deadlock refused";
    case StoreResult::kConnectionLost: return "connection lost";
    case StoreResult::kUnavailable: return "store unavailable";
    case StoreResult::kFailed: return "store write failed";
  }
  // Reached only by a value outside the listed enumerators.
  return "store write failed";
}

bool StateStore::IsCurrent(const std::string&, uint64_t, uint64_t) const { return true; }

StoreResult StateStore::LockShared(const std::vector<std::string>&) { return StoreResult::kOk; }

void StateStore::UnlockShared(const std::vector<std::string>&) {}

StateStore::StateStore() = default;

StateStore::~StateStore() = default;

CheckedRwLock& StateStore::NameLock(const std::string& name) {
  std::lock_guard<std::mutex> hold(nameLocksGuard_);
  // Entries are never erased and the lock sits behind a unique_ptr, so the returned reference
  // stays valid after the guard is released.
  std::unique_ptr<CheckedRwLock>& lock = nameLocks_[name];
  if (!lock) lock = std::make_unique<CheckedRwLock>();
  return *lock;
}

StoreLock::StoreLock(StateStore& store, std::vector<std::string> names)
    : store_(store), names_(std::move(names)) {
  // Sorting and dropping duplicates gives every section the same lock order, e.g. {"b","a","b"}
  // becomes {"a","b"}.
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
  // local_ counts the locks taken, so after a refusal it marks exactly the prefix that must be
  // undone.
  for (; local_ < names_.size(); ++local_) {
    if (!store_.NameLock(names_[local_]).Lock(RwLock::kWrite, true)) {
      result_ = StoreResult::kDeadlock;
      break;
    }
  }
  // The cross-host locks are asked for only once every in-process lock is held; if either step
  // fails, the held prefix is released last-first.
  if (result_ == StoreResult::kOk) result_ = store_.LockShared(names_);
  if (result_ != StoreResult::kOk) {
    while (local_ > 0) store_.NameLock(names_[--local_]).Unlock();
  }
}

StoreLock::~StoreLock() {
  // A failed constructor already released everything, so there is nothing to undo.
  if (result_ != StoreResult::kOk) return;
  store_.UnlockShared(names_);
  while (local_ > 0) store_.NameLock(names_[--local_]).Unlock();
}

namespace {

std::atomic<StateStore*> gStore{nullptr};
std::atomic<bool> gShared{false};

}  // namespace

StateStore& CurrentStateStore() {
  StateStore* store = gStore.load(std::memory_order_acquire);
  if (store) return *store;
  static FolderStore* folder = new FolderStore();
  StateStore* expected = nullptr;
  // The exchange succeeds only while no store is set, so a store installed meanwhile is kept and
  // the folder store simply stays unused.
  gStore.compare_exchange_strong(expected, folder, std::memory_order_acq_rel);
  return *gStore.load(std::memory_order_acquire);
}

bool StateStoreIsShared() { return gShared.load(std::memory_order_acquire); }

bool ConfigureStateStore(const std::string& conninfo, std::string* error) {
  if (conninfo.empty()) return true;
  std::unique_ptr<PgStore> store = PgStore::Open(conninfo, error);
  if (!store) return false;
  // The store lives for the rest of the process: background threads and
  // spawned templates may still use it while the process ends.
  gStore.store(store.release(), std::memory_order_release);
  // Set after the store pointer, so a thread that sees the shared flag with acquire also sees the
  // new store.
  gShared.store(true, std::memory_order_release);
  return true;
}

bool StorePathFor(const std::string& path, std::string* storePath) {
  if (path.empty()) return false;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return false;
  std::string root = cwd;
  std::string full = path[0] == '/' ? path : root + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 1;
  // Example: working folder "/srv/site" and path "data/../t.db" give the parts srv, site and t.db,
  // so normal is "/srv/site/t.db" and the store path is "t.db"; a ".." above the top is dropped.
  while (start <= full.size()) {
    std::size_t slash = full.find('/', start);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  // With the root "/" cleared, the prefix test below only needs normal[0] to be '/'.
  if (root == "/") root.clear();
  // Rejects the working folder itself and lookalikes such as "/srv/sitex/a", whose character after
  // the root is not '/'.
  if (normal.size() <= root.size() + 1 || normal.compare(0, root.size(), root) != 0 ||
      normal[root.size()] != '/') {
    return false;
  }
  *storePath = normal.substr(root.size() + 1);
  return true;
}

bool IsHostFileName(const std::string& name) {
  const char* prefs = InstalledPrefsFileName();
  // Without an installed preferences file name, the one found in the working folder is used.
  std::string prefsName = prefs ? prefs : FindPrefsFileName(".");
  static const char* const kHostFiles[] = {
      "version.txt",      "CacheSizePrefs",         "SandBoxPrefs",
      "ErrorMessages.db", "StandardConversions.db", "Browser Info.txt",
      "VNTX_Sandbox.db",  "VNTX_SandboxScripts.db", "VNTX_ISP_Hosts.db",
      "VNTX_ISP_Plans.db"};
  if (TextCompare(name.c_str(), prefsName.c_str()) == 0) return true;
  for (const char* host : kHostFiles) {
    if (TextCompare(name.c_str(), host) == 0) return true;
  }
  return false;
}

bool IsSharedStateFile(const std::string& storePath) {
  std::string::size_type slash = storePath.rfind('/');
  std::string name = slash == std::string::npos ? storePath : storePath.substr(slash + 1);
  // The triggers table stays on each host's disk along with the host files.
  return !IsHostFileName(name) && TextCompare(name.c_str(), "Triggers.db") != 0;
}

bool SharedStatePath(const std::string& path, std::string* storePath) {
  return StateStoreIsShared() && StorePathFor(path, storePath) && IsSharedStateFile(*storePath);
}
