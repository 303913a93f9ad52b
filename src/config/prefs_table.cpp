#include "config/prefs_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "base/settings.h"
#include "base/system_log.h"
#include "base/text_util.h"
#include "db/db_cache.h"
#include "db/table.h"

namespace {

constexpr const char* kHeaderLine = "Preference\tValue\n";

// The item's lock for one use (nothing to lock for the in-memory table).
struct Hold {
  Hold(CachedTable* item, RwLock::LockType type) : item(item), granted(!item || item->Lock(type)) {}
  ~Hold() {
    if (item && granted) item->Unlock();
  }
  CachedTable* item;
  bool granted;
};

// Loads the table through the database cache and keeps it in use.
CachedTable* Pin(const char* path) {
  DBLocker locker(DatabaseCache());
  if (!OpenDatabaseByPath(locker, path, RwLock::kRead, nullptr)) return nullptr;
  DBOpenParameters params;
  return DatabaseCache().GetItem(String(locker.HeldItem()->Path()), &params);
}

int64_t RowOf(const FileTable* table, const char* name) {
  for (int64_t row = 0; row < table->NumRecords(); ++row) {
    if (TextCompare(table->GetCell(row, 0), name) == 0) return row;
  }
  return -1;
}

// Creates a new file holding the header line only; never replaces a file.
bool CreateFile(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
  if (fd < 0) return false;
  fchmod(fd, 0660);
  std::size_t length = std::strlen(kHeaderLine);
  bool written = write(fd, kHeaderLine, length) == static_cast<ssize_t>(length);
  return close(fd) == 0 && written;
}

}  // namespace

PrefsTable::PrefsTable() = default;

void PrefsTable::Reopen() {
  std::string path = item_ ? item_->Path() : own_ ? own_->GetPath() : "";
  if (path.empty()) return;
  if (item_) {
    DatabaseCache().ReturnItem(String(path.c_str()));
    // Discarded, not written: the file on disk is what is to be read.
    DatabaseCache().Flush(String(path.c_str()), 0);
    item_ = nullptr;
  }
  own_.reset();
  Open(path.c_str());
}

PrefsTable::~PrefsTable() {
  if (item_) DatabaseCache().ReturnItem(String(item_->Path()));
}

void PrefsTable::Open(const char* path) {
  item_ = Pin(path);
  if (!item_ && CreateFile(path)) item_ = Pin(path);
  if (item_) return;
  SystemLog(
      "A preferences file could not be read as a table; running on default "
      "preferences and leaving the file unchanged.");
  own_ = std::make_unique<FileTable>();
  own_->InitNamed(path);
  own_->LoadFromText(kHeaderLine);
}

const char* PrefsTable::Find(const char* name) {
  Hold hold(item_, RwLock::kRead);
  FileTable* table = Table();
  int64_t row = RowOf(table, name);
  if (row < 0) return nullptr;
  const char* value = table->GetCell(row, 1);
  return InternSettingText(value ? value : "");
}

void PrefsTable::Set(const char* name, const char* value) {
  Hold hold(item_, RwLock::kWrite);
  if (!hold.granted) return;
  FileTable* table = Table();
  int64_t row = RowOf(table, name);
  if (row >= 0) {
    table->SetCell(row, 0, name);
    table->SetCell(row, 1, value);
    return;
  }
  std::vector<const char*> values(static_cast<std::size_t>(std::max(table->NumFields(), 2)), "");
  values[0] = name;
  values[1] = value;
  table->AppendRecord(values.data());
}

int PrefsTable::Save() {
  if (!item_) return kDBBadFormat;
  Hold hold(item_, RwLock::kWrite);
  return hold.granted ? Table()->Commit() : kLockRefused;
}

FileTable* PrefsTable::Table() const { return item_ ? item_->Table() : own_.get(); }
