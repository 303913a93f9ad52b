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

#include "config/text_lines.h"
#include "db/db_cache.h"
#include "db/db_result.h"
#include "db/table.h"
#include "engine/text_util.h"
#include "frontend/system_log.h"

CEnginePrefs* gEnginePrefs = nullptr;

namespace {

constexpr int kNoCache = -1;

// One row of the key table: the key, the default written at load when the key
// has no row (null: none), and its cached text or number slot.
struct PrefKey {
  const char* name;
  const char* defaultValue;
  int text;    // PrefText slot or kNoCache
  int number;  // PrefNumber slot or kNoCache
};

constexpr int T(PrefText k) { return static_cast<int>(k); }
constexpr int N(PrefNumber k) { return static_cast<int>(k); }

// In the order defaults are written: a fresh file lists them in this order.
constexpr PrefKey kKeys[] = {
    {"SynchThreads", "0", kNoCache, N(PrefNumber::SynchThreads)},
    {"InsecureTextVars", "0", kNoCache, N(PrefNumber::InsecureTextVars)},
    {"RequireComment", "T", kNoCache, kNoCache},
    {"CacheTemplates", "F", T(PrefText::CacheTemplates), kNoCache},
    {"TimeFormat", "%H:%M:%S", T(PrefText::TimeFormat), kNoCache},
    {"DateFormat", "%m/%d/%Y", T(PrefText::DateFormat), kNoCache},
    {"InterpretAll", "F", T(PrefText::InterpretAll), kNoCache},
    {"ShoppingCartFolder", "ShoppingCarts/", T(PrefText::ShoppingCartFolder), kNoCache},
    {"OrdersFolder", "Orders/", T(PrefText::OrdersFolder), kNoCache},
    {"CommandsAllowed", "ShowPage, Search, Add, Remove, Purchase, Clear",
     T(PrefText::CommandsAllowed), kNoCache},
    {"CommandSecurity", "T", T(PrefText::CommandSecurity), kNoCache},
    {"CheckTemplateExtensions", "T", T(PrefText::CheckTemplateExtensions), kNoCache},
    {"ValidTemplateExtensions", ".tmpl .tpl .html .htm .vtx", T(PrefText::ValidTemplateExtensions),
     kNoCache},
    {"CheckDatabaseExtensions", "T", T(PrefText::CheckDatabaseExtensions), kNoCache},
    {"ValidDatabaseExtensions", ".db, .txt", T(PrefText::ValidDatabaseExtensions), kNoCache},
    {"MaxFound", "500", kNoCache, N(PrefNumber::MaxFound)},
    {"SweepCartFrequency", "1440", kNoCache, kNoCache},
    {"DeadlockSeconds", "20", kNoCache, N(PrefNumber::DeadlockSeconds)},
    {"TemplateCacheSize", "100", kNoCache, N(PrefNumber::TemplateCacheSize)},
    {"ImmediateAppend", "T", T(PrefText::ImmediateAppend), kNoCache},
    {"MaxAppends", "100", kNoCache, N(PrefNumber::MaxAppends)},
    {"WebServerFolder", "", T(PrefText::WebServerFolder), kNoCache},
    {"EMailSeconds", "10", T(PrefText::EMailSeconds), kNoCache},
    {"EMailFolder", "EMailFolder\\", T(PrefText::EMailFolder), kNoCache},
    {"CompletedEMailFolder", "EMailCompleted\\", T(PrefText::CompletedEMailFolder), kNoCache},
    {"ProblemEMailFolder", "EMailProblem\\", T(PrefText::ProblemEMailFolder), kNoCache},
    {"EMailLogFolder", "EMailLog\\", T(PrefText::EMailLogFolder), kNoCache},
    {"ServerApplicationType", "", T(PrefText::ServerApplicationType), kNoCache},
    {"DebugLevel", "0", kNoCache, N(PrefNumber::DebugLevel)},
    {"LogError", "0", kNoCache, N(PrefNumber::LogError)},
    {"DisplayError", "1", kNoCache, N(PrefNumber::DisplayError)},
    {"CatchSignal", "0", kNoCache, N(PrefNumber::CatchSignal)},
    {"SecureFileMode", "660", T(PrefText::SecureFileMode), kNoCache},
    {"InsecureFileMode", "666", T(PrefText::InsecureFileMode), kNoCache},
    {"LimitThreads", "0", kNoCache, N(PrefNumber::LimitThreads)},
    {"PreParseScript", "0", kNoCache, N(PrefNumber::PreParseScript)},
    {"PurchaseTimeStamp", "0", kNoCache, N(PrefNumber::PurchaseTimeStamp)},
    {"PostParseScript", "0", kNoCache, N(PrefNumber::PostParseScript)},
    {"SafeWriteDatabase", "1", kNoCache, N(PrefNumber::SafeWriteDatabase)},
    {"AbsolutePath", "0", kNoCache, N(PrefNumber::AbsolutePath)},
    {"ZapNulls", "0", kNoCache, N(PrefNumber::ZapNulls)},
    {"CartMode", "0", kNoCache, N(PrefNumber::CartMode)},
    {"MathUseDateFormat", "0", kNoCache, N(PrefNumber::MathUseDateFormat)},
    {"CenturyBreak", nullptr, kNoCache, N(PrefNumber::CenturyBreak)},
    {"ReadDateFormat", nullptr, T(PrefText::ReadDateFormat), kNoCache},
    {"CheckTemplateInterval", nullptr, T(PrefText::CheckTemplateInterval), kNoCache},
    {"AutoCommit", nullptr, T(PrefText::AutoCommit), kNoCache},
    {"FirstMimeHeader", nullptr, T(PrefText::FirstMimeHeader), kNoCache},
    {"POPMailServer", nullptr, T(PrefText::POPMailServer), kNoCache},
    {"MailSMTPPort", nullptr, T(PrefText::MailSMTPPort), kNoCache},
    {"MailAuthValid", nullptr, T(PrefText::MailAuthValid), kNoCache},
    {"MailAuthUser", nullptr, T(PrefText::MailAuthUser), kNoCache},
    {"MailAuthPassword", nullptr, T(PrefText::MailAuthPassword), kNoCache},
};

const PrefKey* FindKey(const char* name) {
  for (const PrefKey& k : kKeys) {
    if (TextCompare(k.name, name) == 0) return &k;
  }
  return nullptr;
}

const PrefKey* KeyOfText(PrefText key) {
  for (const PrefKey& k : kKeys) {
    if (k.text == T(key)) return &k;
  }
  return nullptr;
}

const PrefKey* KeyOfNumber(PrefNumber key) {
  for (const PrefKey& k : kKeys) {
    if (k.number == N(key)) return &k;
  }
  return nullptr;
}

constexpr long kDefaultCenturyBreak = 25;

long CheckedCenturyBreak(long value) {
  return value < 0 || value > 99 ? kDefaultCenturyBreak : value;
}

// Splits `line` at tabs; returns the field after the last field equal to `key`.
bool FieldAfter(const std::string& line, const char* key, std::string* value) {
  bool found = false;
  std::size_t start = 0;
  bool takeNext = false;
  while (start <= line.size()) {
    std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) tab = line.size();
    std::string field = line.substr(start, tab - start);
    if (takeNext) {
      *value = field;
      found = true;
    }
    takeNext = field == key;
    start = tab + 1;
  }
  return found;
}

std::string InFolder(const char* folder, const char* name) {
  if (!folder || !*folder) return name;
  std::string path(folder);
  if (path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

std::string FindPrefsFileName(const char* folder) {
  std::string name;
  ForEachTextLine(InFolder(folder, "version.txt"), 79, [&](const std::string& line) {
    FieldAfter(line, "prefs", &name);
    return true;
  });
  return name.empty() ? "vantix.ini" : name;
}

long ReadCacheSizePref(const char* folder, const char* key) {
  std::string value;
  ForEachTextLine(InFolder(folder, "CacheSizePrefs"), 255,
                  [&](const std::string& line) { return !FieldAfter(line, key, &value); });
  if (value.size() > 79) value.resize(79);
  return value.empty() ? 100 : std::atol(value.c_str());
}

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
  for (std::string*& text : texts_) delete text;
  delete store_;
}

void CEnginePrefs::LoadPrefs() {
  numbers_[N(PrefNumber::CenturyBreak)] = kDefaultCenturyBreak;
  BoundedCopy(fileName_, FindPrefsFileName(nullptr).c_str(), kFileNameMax);
  store_->Open(fileName_);
  for (const PrefKey& k : kKeys) {
    if (k.text != kNoCache) StoreText(static_cast<PrefText>(k.text), store_->Find(k.name));
  }
  gEnginePrefs = this;
  for (const PrefKey& k : kKeys) {
    if (k.defaultValue) SetPrefDefault(k.name, k.defaultValue);
  }
  for (const PrefKey& k : kKeys) {
    if (k.number != kNoCache) numbers_[k.number] = GetPrefNumber(k.name);
  }
  numbers_[N(PrefNumber::CenturyBreak)] =
      CheckedCenturyBreak(numbers_[N(PrefNumber::CenturyBreak)]);
}

const char* CEnginePrefs::GetPref(const char* name, bool create) {
  if (!name) return nullptr;
  const PrefKey* key = FindKey(name);
  if (key && key->text != kNoCache && texts_[key->text]) return texts_[key->text]->c_str();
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
  const PrefKey* key = FindKey(name);
  if (!key) return;
  if (key->text != kNoCache) StoreText(static_cast<PrefText>(key->text), store_->Find(name));
  if (key->number != kNoCache) {
    long number = GetPrefNumber(name);
    if (key->number == N(PrefNumber::CenturyBreak)) number = CheckedCenturyBreak(number);
    numbers_[key->number] = number;
  }
}

void CEnginePrefs::StoreText(PrefText key, const char* value) {
  std::string*& slot = texts_[T(key)];
  delete slot;
  slot = value ? new std::string(value) : nullptr;
}

const char* PrefTextValue(PrefText key) {
  if (gEnginePrefs) return gEnginePrefs->Text(key);
  const PrefKey* k = KeyOfText(key);
  return k && k->defaultValue ? k->defaultValue : "";
}

long PrefNumberValue(PrefNumber key) {
  if (gEnginePrefs) return gEnginePrefs->Number(key);
  if (key == PrefNumber::CenturyBreak) return kDefaultCenturyBreak;
  const PrefKey* k = KeyOfNumber(key);
  return k && k->defaultValue ? std::atol(k->defaultValue) : 0;
}

bool AutoCommitIsOn() { return IsSwitchOn(PrefTextValue(PrefText::AutoCommit)); }

unsigned SecureFileMode() {
  const char* text = PrefTextValue(PrefText::SecureFileMode);
  char* end;
  unsigned long mode = std::strtoul(text, &end, 8);
  return *text && !*end && mode <= 07777 ? static_cast<unsigned>(mode) : 0660;
}
