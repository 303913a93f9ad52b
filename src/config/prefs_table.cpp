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

// The cache key of the table at `path` (the engine's own names mapped once,
// here), loading it; empty when it cannot be read as a table.
std::string KeyOf(const char* path) {
  DBLocker locker(DatabaseCache());
  if (!OpenDatabaseByPath(locker, path, RwLock::kRead, nullptr)) return "";
  return locker.HeldItem()->Path();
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

PrefsTable::~PrefsTable() = default;

void PrefsTable::Reopen() {
  std::string path = !key_.empty() ? key_ : own_ ? own_->GetPath() : "";
  if (path.empty()) return;
  // Discarded, not written: the file on disk is what is to be read. A table a
  // page holds at this moment stays until the next reload.
  if (!key_.empty()) DatabaseCache().Flush(String(key_.c_str()), 0);
  Open(path.c_str());
}

void PrefsTable::Open(const char* path) {
  own_.reset();
  key_ = KeyOf(path);
  if (key_.empty() && CreateFile(path)) key_ = KeyOf(path);
  if (!key_.empty()) return;
  SystemLog(
      "A preferences file could not be read as a table; running on default "
      "preferences and leaving the file unchanged.");
  own_ = std::make_unique<FileTable>();
  own_->InitNamed(path);
  own_->LoadFromText(kHeaderLine);
}

FileTable* PrefsTable::Use(DBLocker& locker, RwLock::LockType type, int* resultCode) {
  if (own_) return own_.get();
  DBOpenParameters params;
  params.resultCode = kDBNotFound;
  CachedTable* item = nullptr;
  if (!key_.empty()) {
    item = locker.GetItemAndLock(String(key_), &params, type);
    // A file removed since it was last loaded starts again from its header line.
    if (!item && params.resultCode != kLockRefused && CreateFile(key_.c_str())) {
      item = locker.GetItemAndLock(String(key_), &params, type);
    }
  }
  if (resultCode) *resultCode = params.resultCode;
  return item ? item->Table() : nullptr;
}

const char* PrefsTable::Find(const char* name) {
  DBLocker locker(DatabaseCache());
  FileTable* table = Use(locker, RwLock::kRead);
  if (!table) return nullptr;
  int64_t row = RowOf(table, name);
  if (row < 0) return nullptr;
  const char* value = table->GetCell(row, 1);
  return InternSettingText(value ? value : "");
}

void PrefsTable::Set(const char* name, const char* value) {
  DBLocker locker(DatabaseCache());
  FileTable* table = Use(locker, RwLock::kWrite);
  if (!table) return;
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
  if (own_) return kDBBadFormat;  // never written over the unreadable file
  DBLocker locker(DatabaseCache());
  int code = kDBNotFound;
  FileTable* table = Use(locker, RwLock::kWrite, &code);
  return table ? table->Commit() : code;
}
