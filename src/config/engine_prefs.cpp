#include "config/engine_prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result_codes.h"
#include "base/system_log.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "db/db_cache.h"
#include "db/table.h"
#include "tags/conversion_tags.h"

CEnginePrefs* gEnginePrefs = nullptr;

namespace {

constexpr int T(PrefText k) { return static_cast<int>(k); }
constexpr int N(PrefNumber k) { return static_cast<int>(k); }

// CenturyBreak has no default row, yet a missing or empty row must not read as
// 0: that would put every two-digit year above 00 in the 1900s.
long CenturyBreakOf(const char* row, long number) {
  return row && *row ? CheckedCenturyBreak(number) : kDefaultCenturyBreak;
}
constexpr int kNoSlot = SettingKey::kNoSlot;

}  // namespace

// The preferences table: key in the first field, value in the second. It is
// the database cache's copy, kept loaded for the life of this object (so the
// texts handed out stay valid) and locked for each use, so templates that
// edit the file through the database tags change these very rows.
class CEnginePrefs::Store {
 public:
  ~Store() {
    if (item_) DatabaseCache().ReturnItem(String(item_->Path()));
  }

  // Opens the file, creating it with the header line when it does not exist.
  // A file that exists but cannot be read as a table is left untouched and
  // the engine runs on an in-memory table of defaults.
  void Open(const char* path) {
    item_ = Pin(path);
    if (!item_ && CreateFile(path)) item_ = Pin(path);
    if (item_) return;
    SystemLog(
        "The preferences file could not be read as a table; running on default "
        "preferences and leaving the file unchanged.");
    own_ = std::make_unique<CKRMRelationalDatabase>();
    own_->InitNamed(path);
    own_->LoadFromText(kHeaderLine);
  }
  // Value of the first row whose key equals `name` (any case), or null.
  const char* Find(const char* name) {
    Hold hold(item_, mrsw::kRead);
    CKRMRelationalDatabase* table = Table();
    int64_t row = RowOf(table, name);
    if (row < 0) return nullptr;
    const char* value = table->GetCell(row, 1);
    return value ? value : "";
  }
  // Replaces the first matching row by the pair, or appends it.
  void Set(const char* name, const char* value) {
    Hold hold(item_, mrsw::kWrite);
    if (!hold.granted) return;
    CKRMRelationalDatabase* table = Table();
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
  // The in-memory table of an unreadable file is never written: -1.
  int Save() {
    if (!item_) return kDBBadFormat;
    Hold hold(item_, mrsw::kWrite);
    return hold.granted ? Table()->Commit() : kDBLockFailed;
  }

 private:
  static constexpr const char* kHeaderLine = "Preference\tValue\n";

  // The item's lock for one use (nothing to lock for the in-memory table).
  struct Hold {
    Hold(CDBItem* item, mrsw::LockType type) : item(item), granted(!item || item->Lock(type)) {}
    ~Hold() {
      if (item && granted) item->Unlock();
    }
    CDBItem* item;
    bool granted;
  };

  CKRMRelationalDatabase* Table() const { return item_ ? item_->Table() : own_.get(); }

  // Loads the table through the database cache and keeps it in use.
  static CDBItem* Pin(const char* path) {
    DBLocker locker(DatabaseCache());
    if (!OpenDatabaseByPath(locker, path, mrsw::kRead, nullptr)) return nullptr;
    DBOpenParameters params;
    return DatabaseCache().GetItem(String(locker.HeldItem()->Path()), &params);
  }
  static int64_t RowOf(const CKRMRelationalDatabase* table, const char* name) {
    for (int64_t row = 0; row < table->NumRecords(); ++row) {
      if (TextCompare(table->GetCell(row, 0), name) == 0) return row;
    }
    return -1;
  }
  // Creates a new file holding the header line only; never replaces a file.
  static bool CreateFile(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0) return false;
    fchmod(fd, 0660);
    std::size_t length = std::strlen(kHeaderLine);
    bool written = write(fd, kHeaderLine, length) == static_cast<ssize_t>(length);
    return close(fd) == 0 && written;
  }

  CDBItem* item_ = nullptr;                      // the cached table, in use while open
  std::unique_ptr<CKRMRelationalDatabase> own_;  // in-memory table when the file is unreadable
};

CEnginePrefs::CEnginePrefs() : texts_{}, numbers_{}, store_(new Store) {
  BoundedCopy(fileName_, "vantix.ini", kFileNameMax);
  numbers_[N(PrefNumber::CenturyBreak)] = kDefaultCenturyBreak;
}

CEnginePrefs::~CEnginePrefs() {
  if (gEnginePrefs == this) gEnginePrefs = nullptr;
  if (InstalledSettingsSource() == this) InstallSettingsSource(nullptr);
  for (std::string*& text : texts_) delete text;
  delete store_;
}

void CEnginePrefs::LoadPrefs() {
  numbers_[N(PrefNumber::CenturyBreak)] = kDefaultCenturyBreak;
  BoundedCopy(fileName_, FindPrefsFileName(nullptr).c_str(), kFileNameMax);
  store_->Open(fileName_);
  for (const SettingKey& k : SettingKeys()) {
    if (k.text != kNoSlot) StoreText(static_cast<PrefText>(k.text), store_->Find(k.name));
  }
  gEnginePrefs = this;
  InstallSettingsSource(this);
  for (const SettingKey& k : SettingKeys()) {
    if (k.defaultValue) SetPrefDefault(k.name, k.defaultValue);
  }
  for (const SettingKey& k : SettingKeys()) {
    if (k.number != kNoSlot) numbers_[k.number] = GetPrefNumber(k.name);
  }
  numbers_[N(PrefNumber::CenturyBreak)] =
      CenturyBreakOf(store_->Find("CenturyBreak"), numbers_[N(PrefNumber::CenturyBreak)]);
  ReloadStandardConversions();  // the standard byte table follows every reading
}

const char* CEnginePrefs::GetPref(const char* name, bool create) {
  if (!name) return nullptr;
  const SettingKey* key = FindSettingKey(name);
  if (key && key->text != kNoSlot && texts_[key->text]) return texts_[key->text]->c_str();
  const char* value = store_->Find(name);
  if (!value && create) {
    SetPref(name, "");
    value = store_->Find(name);
  }
  return value;
}

long CEnginePrefs::GetPrefNumber(const char* name) {
  CCriticalSectionGuard hold(&lock_);
  const char* value = GetPref(name, false);
  long number = 0;
  if (value && std::sscanf(value, "%ld", &number) != 1) number = 0;
  return number;
}

void CEnginePrefs::SetPref(const char* name, const char* value) {
  if (!name || !value) return;
  CCriticalSectionGuard hold(&lock_);
  store_->Set(name, value);
  RefreshCache(name);
}

void CEnginePrefs::SetPrefDefault(const char* name, const char* value) {
  if (!store_->Find(name)) SetPref(name, value);
}

int CEnginePrefs::SavePrefs() {
  CCriticalSectionGuard hold(&lock_);
  return store_->Save();
}

const char* CEnginePrefs::Text(PrefText key) const {
  const std::string* text = texts_[T(key)];
  return text ? text->c_str() : "";
}

long CEnginePrefs::Number(PrefNumber key) const { return numbers_[N(key)]; }

void CEnginePrefs::RefreshCache(const char* name) {
  const SettingKey* key = FindSettingKey(name);
  if (!key) return;
  if (key->text != kNoSlot) StoreText(static_cast<PrefText>(key->text), store_->Find(name));
  if (key->number != kNoSlot) {
    long number = GetPrefNumber(name);
    if (key->number == N(PrefNumber::CenturyBreak))
      number = CenturyBreakOf(store_->Find(name), number);
    numbers_[key->number] = number;
  }
}

void CEnginePrefs::StoreText(PrefText key, const char* value) {
  std::string*& slot = texts_[T(key)];
  delete slot;
  slot = value ? new std::string(value) : nullptr;
}
