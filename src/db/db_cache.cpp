#include "db/db_cache.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/result_codes.h"
#include "base/sandbox_access.h"
#include "base/sandbox_folders.h"
#include "base/sandbox_test.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "db/safe_write.h"
#include "store/state_store.h"

namespace {

constexpr int kDefaultCapacity = 100;

std::once_flag gCacheOnce;
std::unique_ptr<DBCache> gCache;

// Where a special name leads.
enum class SpecialPlace {
  kEngine,           // the engine's working folder, also inside a sandbox
  kSandboxOrEngine,  // the sandbox's folder inside one, else the engine's
  kSandboxOnly,      // the sandbox's folder inside one, else no match
  kPreferencesFile,  // the engine's preferences file
};

struct SpecialName {
  const char* name;  // null: the preferences file name
  SpecialPlace place;
};

const SpecialName kSpecialNames[] = {
    {nullptr, SpecialPlace::kPreferencesFile},
    {"SandBoxPrefs", SpecialPlace::kSandboxOnly},
    {"Users.db", SpecialPlace::kSandboxOrEngine},
    {"ErrorMessages.db", SpecialPlace::kSandboxOrEngine},
    {"StandardConversions.db", SpecialPlace::kSandboxOrEngine},
    {"Triggers.db", SpecialPlace::kSandboxOrEngine},
    {"VNTX_Sandbox.db", SpecialPlace::kEngine},
    {"VNTX_SandboxScripts.db", SpecialPlace::kEngine},
    {"VNTX_ISP_Hosts.db", SpecialPlace::kEngine},
    {"VNTX_ISP_Plans.db", SpecialPlace::kEngine},
    {"VNTX_OFS.db", SpecialPlace::kSandboxOrEngine},
};

// The path equals `name` or ends with it right after "/", ":" or "\".
bool NamesFile(const std::string& path, const char* name) {
  std::size_t n = std::strlen(name);
  if (n == 0 || path.size() < n || !TextEndsWith(path.c_str(), name)) return false;
  if (path.size() == n) return true;
  char before = path[path.size() - n - 1];
  return before == '/' || before == ':' || before == '\\';
}

// "SandBoxes/<name>/" of the current request's sandbox; empty outside one or
// in root mode.
std::string SandboxRoot() {
  RequestData* request = CurrentRequest();
  return SandboxTestPasses(request) ? std::string(request->sandbox.root) : std::string();
}

std::string PreferencesFileName() {
  if (const char* installed = InstalledPrefsFileName()) return installed;
  return FindPrefsFileName(".");
}

void WriteFailure(OutputStream* errorOutput, int code) {
  const char* message = DBResultMessage(code);
  if (message) StreamWrite(errorOutput, message);
}

// The cache key: the final file after symbolic links. A missing table whose
// interrupted write left its "-oRiGiNaL-" copy is put back first; a table that
// resolves is present, so the recovery is only tried when it does not.
int KeyForPath(std::string path, std::string& key) {
  if (path.size() > Table::kMaxPath) path.resize(Table::kMaxPath);
  // A table in the shared store need not exist on this host's disk: its key
  // is its absolute path by name.
  std::string storePath;
  if (SharedStatePath(path, &storePath)) {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return kDBNotFound;
    key = std::string(cwd) + (cwd[1] ? "/" : "") + storePath;
    return kDBOk;
  }
  char resolved[PATH_MAX];
  bool found = ::realpath(path.c_str(), resolved) != nullptr;
  if (!found) {
    RecoverInterruptedWrite(path.c_str());
    found = ::realpath(path.c_str(), resolved) != nullptr;
  }
  struct stat st;
  if (!found || ::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return kDBNotFound;
  key = resolved;
  return kDBOk;
}

// Why the calling thread's last lock of a table in the store failed (0: it
// did not fail for the store).
thread_local int tStoreLockFailure = 0;

// For a table in the shared store, after its lock of `type` was taken: a
// read whose copy is no longer current takes the write lock once, which
// reads the table again, and then its read lock anew. Null (code in
// `params`) when the table could not be read from the store.
CachedTable* SettleStoreItem(DBLocker& locker, CachedTable* item, const String& key,
                             RwLock::LockType type, DBOpenParameters* params) {
  if (type == RwLock::kRead && !item->IsCurrent()) {
    locker.ReturnItem();
    {
      DBLocker refresh(DatabaseCache());
      DBOpenParameters ignored;
      refresh.GetItemAndLock(key, &ignored, RwLock::kWrite);
    }
    item = locker.GetItemAndLock(key, params, type);
    if (!item) return nullptr;
  }
  if (item->LoadCode() != kDBOk) {
    params->resultCode = item->LoadCode();
    locker.ReturnItem();
    return nullptr;
  }
  return item;
}

FileTable* OpenByKey(DBLocker& locker, const std::string& path, RwLock::LockType type,
                                  OutputStream* errorOutput) {
  std::string key;
  DBOpenParameters params;
  params.resultCode = KeyForPath(path, key);
  CachedTable* item = nullptr;
  tStoreLockFailure = 0;
  if (params.resultCode == kDBOk) item = locker.GetItemAndLock(String(key), &params, type);
  if (item && item->InStore()) item = SettleStoreItem(locker, item, String(key), type, &params);
  if (!item) {
    if (params.resultCode == kLockRefused && tStoreLockFailure) params.resultCode = tStoreLockFailure;
    WriteFailure(errorOutput, params.resultCode);
    return nullptr;
  }
  return item->Table();
}

}  // namespace

CachedTable::CachedTable() = default;

CachedTable::~CachedTable() {
  if (table_) table_->Unload(Table::kUnloadDiscard);
}

bool CachedTable::Open(const char* path, DBOpenParameters* params) {
  path_ = path ? path : "";
  table_ = std::make_unique<FileTable>();
  int rc = table_->Load(path_.c_str());
  inStore_ = table_->InStore();
  if (params) params->resultCode = rc;
  if (rc == kDBOk) return true;
  table_.reset();
  return false;
}

namespace {

// The calling thread's read holds of tables in the store taken outside a
// write hold of its own, by table: a write lock taken over them is an upgrade.
thread_local std::map<const CachedTable*, int> tOuterReads;

}  // namespace

bool CachedTable::Lock(LockType type, bool mayWait) {
  if (!inStore_) return CheckedRwLock::Lock(type, mayWait);
  if (!CheckedRwLock::Lock(type, mayWait)) return false;
  if (storeHolder_ == std::this_thread::get_id()) {
    ++holderDepth_;
    return true;
  }
  if (type != kWrite) {
    ++tOuterReads[this];
    return true;
  }
  if (TakeStoreLock(tOuterReads.count(this) > 0)) return true;
  CheckedRwLock::Unlock();
  return false;
}

void CachedTable::Unlock() {
  if (inStore_ && storeHolder_ == std::this_thread::get_id()) {
    if (--holderDepth_ == 0) ReleaseStoreLock();
  } else if (inStore_) {
    auto outer = tOuterReads.find(this);
    if (outer != tOuterReads.end() && --outer->second == 0) tOuterReads.erase(outer);
  }
  CheckedRwLock::Unlock();
}

bool CachedTable::IsValid() const { return !inStore_ || IsCurrent(); }

// Under the local write hold: the store's lock of the table, then the table
// read again when another host changed it since. An upgrade of the thread's
// own read hold is refused instead: what it read (and may still point into)
// is no longer the table's content.
bool CachedTable::TakeStoreLock(bool upgrade) {
  if (!table_) return false;
  auto lock = std::make_unique<StoreLock>(CurrentStateStore(),
                                          std::vector<std::string>{table_->StorePath()});
  if (!lock->Held()) {
    StoreResult why = lock->Result();
    tStoreLockFailure = why == StoreResult::kDeadlock ? 0 : kDBStoreUnavailable;
    return false;
  }
  bool current = false;
  int rc = loadCode_ == kDBOk ? table_->CheckStoreVersions(&current) : kDBOk;
  if (rc == kDBOk && !current && upgrade) return false;
  if (rc == kDBOk && !current) {
    table_->Unload(Table::kUnloadDiscard);
    rc = loadCode_ = table_->Load(path_.c_str());
  }
  if (rc != kDBOk) {
    tStoreLockFailure = rc;
    return false;
  }
  storeLock_ = std::move(lock);
  storeHolder_ = std::this_thread::get_id();
  holderDepth_ = 1;
  return true;
}

// Ends the thread's write hold in the store: its changes are written first,
// so the next host to take the lock reads them.
void CachedTable::ReleaseStoreLock() {
  if (table_ && table_->IsModified()) {
    int rc = table_->Commit();
    if (rc != kDBOk) {
      std::fprintf(stderr, "Vantix: changes to %s could not be written to the state store\n",
                   path_.c_str());
      loadCode_ = rc;  // read again from the store at the next use
    }
  }
  storeLock_.reset();
  storeHolder_ = std::thread::id();
  holderDepth_ = 0;
}

void CachedTable::Close(int mode) {
  if (!table_) return;
  // The cache destroys the item whatever happens; leave a trace for the admin.
  if (table_->Unload(mode) != kDBOk) {
    std::fprintf(stderr, "Vantix: changes to %s could not be written\n", path_.c_str());
  }
  table_.reset();
}

void CreateDatabaseCache(int capacity) {
  std::call_once(gCacheOnce, [capacity] { gCache = std::make_unique<DBCache>(capacity); });
}

DBCache& DatabaseCache() {
  CreateDatabaseCache(kDefaultCapacity);
  return *gCache;
}

namespace {

// The entry of kSpecialNames that `path` names, with its file name in
// `*name`; null when it names none.
const SpecialName* FindSpecialName(const std::string& path, std::string* name) {
  std::string prefsFile = PreferencesFileName();
  for (const SpecialName& special : kSpecialNames) {
    *name = special.name ? special.name : prefsFile;
    if (NamesFile(path, name->c_str())) return &special;
  }
  return nullptr;
}

}  // namespace

std::string MapSpecialDatabaseName(const std::string& path, bool* special) {
  if (special) *special = true;
  std::string name;
  if (const SpecialName* found = FindSpecialName(path, &name)) {
    std::string sandbox = SandboxRoot();
    switch (found->place) {
      case SpecialPlace::kPreferencesFile:
      case SpecialPlace::kEngine:
        return name;
      case SpecialPlace::kSandboxOnly:
        if (sandbox.empty()) break;
        return sandbox + name;
      case SpecialPlace::kSandboxOrEngine:
        return sandbox + name;
    }
  }
  if (special) *special = false;
  return path;
}

bool MapPageDatabaseName(const std::string& path, std::string* mapped) {
  const SandboxEntry* sandbox = BoundSandbox();
  if (!sandbox) {
    *mapped = MapSpecialDatabaseName(path);
    return true;
  }
  // A sandbox's page runs in root mode, yet the tables it names are the
  // sandbox's: root mode serves the engine's own look-ups, not the page's.
  std::string name;
  if (const SpecialName* found = FindSpecialName(path, &name)) {
    switch (found->place) {
      case SpecialPlace::kPreferencesFile:
      case SpecialPlace::kEngine:
        return false;
      case SpecialPlace::kSandboxOnly:
      case SpecialPlace::kSandboxOrEngine:
        *mapped = std::string(sandbox->root) + name;
        return true;
    }
  }
  *mapped = path;
  return true;
}

FileTable* OpenDatabaseAtPath(DBLocker& locker, const char* path, RwLock::LockType type,
                              OutputStream* errorOutput, bool report) {
  std::string given = path ? path : "", mapped, usable;
  bool mapsToPage = MapPageDatabaseName(given, &mapped);
  if (!mapsToPage && report) ReportAccessRefusal(given);
  // The table is opened by the path the check handed back, not by its name.
  if (!mapsToPage || !AccessiblePath(mapped.c_str(), false, report, &usable)) {
    StreamWrite(errorOutput, "the sandbox does not allow access to it");
    return nullptr;
  }
  return OpenByKey(locker, usable, type, errorOutput);
}

FileTable* OpenDatabase(DBLocker& locker, const char* templatePath, const char* name,
                                     const char* rootFolder, RwLock::LockType type,
                                     OutputStream* errorOutput) {
  std::string path = ResolveFileName(templatePath, name, rootFolder);
  return OpenDatabaseAtPath(locker, path.c_str(), type, errorOutput, true);
}

FileTable* OpenDatabaseForTemplate(DBLocker& locker, const char* name,
                                                RwLock::LockType type, OutputStream* errorOutput) {
  RequestData* request = CurrentRequest();
  const char* templatePath = request ? request->sourceFile : "";
  const char* root = request ? request->docRootPrefix : "";
  return OpenDatabase(locker, templatePath, name, root, type, errorOutput);
}

FileTable* OpenDatabaseByPath(DBLocker& locker, const char* path, RwLock::LockType type,
                                           OutputStream* errorOutput) {
  return OpenByKey(locker, MapSpecialDatabaseName(path ? path : ""), type, errorOutput);
}

FileTable* ReopenDatabase(DBLocker& locker, const Table& table, RwLock::LockType type,
                          OutputStream* errorOutput) {
  return OpenByKey(locker, table.GetPath(), type, errorOutput);
}

// Marks the one running sweep; cleared also when an exception passes.
class SweepFlag {
 public:
  SweepFlag() {
    std::lock_guard<std::mutex> hold(guard_);
    acquired_ = !busy_;
    busy_ = true;
  }
  ~SweepFlag() {
    if (!acquired_) return;
    std::lock_guard<std::mutex> hold(guard_);
    busy_ = false;
  }
  SweepFlag(const SweepFlag&) = delete;
  SweepFlag& operator=(const SweepFlag&) = delete;
  bool Acquired() const { return acquired_; }

 private:
  static inline std::mutex guard_;   // protects busy_
  static inline bool busy_ = false;  // a sweep is running
  bool acquired_;                    // this object started the sweep
};

void CommitSweep() {
  SweepFlag flag;
  if (!flag.Acquired()) return;
  DatabaseCache().ForEach([](CachedTable* item) {
    // A table in the store is written when its write hold ends.
    if (item->InStore()) return true;
    if (item->Lock(RwLock::kWrite, false)) {
      if (FileTable* table = item->Table()) table->Commit();
      item->Unlock();
    }
    return true;
  });
}

void FlushAllDatabases() { DatabaseCache().FlushAll(); }
