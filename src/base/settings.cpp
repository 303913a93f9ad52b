#include "base/settings.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text_lines.h"
#include "base/text_util.h"

namespace {

constexpr int T(PrefText k) { return static_cast<int>(k); }
constexpr int N(PrefNumber k) { return static_cast<int>(k); }

// In the order defaults are written: a fresh file lists them in this order.
constexpr SettingKey kKeys[] = {
    {"SynchThreads", "0", SettingKey::kNoSlot, N(PrefNumber::SynchThreads)},
    {"InsecureTextVars", "0", SettingKey::kNoSlot, N(PrefNumber::InsecureTextVars)},
    {"RequireComment", "T", SettingKey::kNoSlot, SettingKey::kNoSlot},
    {"CacheTemplates", "F", T(PrefText::CacheTemplates), SettingKey::kNoSlot},
    {"TimeFormat", "%H:%M:%S", T(PrefText::TimeFormat), SettingKey::kNoSlot},
    {"DateFormat", "%m/%d/%Y", T(PrefText::DateFormat), SettingKey::kNoSlot},
    {"InterpretAll", "F", T(PrefText::InterpretAll), SettingKey::kNoSlot},
    {"ShoppingCartFolder", "ShoppingCarts/", T(PrefText::ShoppingCartFolder), SettingKey::kNoSlot},
    {"OrdersFolder", "Orders/", T(PrefText::OrdersFolder), SettingKey::kNoSlot},
    {"CommandsAllowed", "ShowPage, Search, Add, Remove, Purchase, Clear",
     T(PrefText::CommandsAllowed), SettingKey::kNoSlot},
    {"CommandSecurity", "T", T(PrefText::CommandSecurity), SettingKey::kNoSlot},
    {"CheckTemplateExtensions", "T", T(PrefText::CheckTemplateExtensions), SettingKey::kNoSlot},
    {"ValidTemplateExtensions", ".tmpl .tpl .html .htm .vtx", T(PrefText::ValidTemplateExtensions),
     SettingKey::kNoSlot},
    {"CheckDatabaseExtensions", "T", T(PrefText::CheckDatabaseExtensions), SettingKey::kNoSlot},
    {"ValidDatabaseExtensions", ".db, .txt", T(PrefText::ValidDatabaseExtensions),
     SettingKey::kNoSlot},
    {"MaxFound", "500", SettingKey::kNoSlot, N(PrefNumber::MaxFound)},
    {"SweepCartFrequency", "1440", SettingKey::kNoSlot, N(PrefNumber::SweepCartFrequency)},
    {"DeadlockSeconds", "20", SettingKey::kNoSlot, N(PrefNumber::DeadlockSeconds)},
    {"TemplateCacheSize", "100", SettingKey::kNoSlot, N(PrefNumber::TemplateCacheSize)},
    {"ImmediateAppend", "T", T(PrefText::ImmediateAppend), SettingKey::kNoSlot},
    {"MaxAppends", "100", SettingKey::kNoSlot, N(PrefNumber::MaxAppends)},
    {"WebServerFolder", "", T(PrefText::WebServerFolder), SettingKey::kNoSlot},
    {"EMailSeconds", "10", T(PrefText::EMailSeconds), SettingKey::kNoSlot},
    {"EMailFolder", "EMailFolder\\", T(PrefText::EMailFolder), SettingKey::kNoSlot},
    {"CompletedEMailFolder", "EMailCompleted\\", T(PrefText::CompletedEMailFolder),
     SettingKey::kNoSlot},
    {"ProblemEMailFolder", "EMailProblem\\", T(PrefText::ProblemEMailFolder), SettingKey::kNoSlot},
    {"EMailLogFolder", "EMailLog\\", T(PrefText::EMailLogFolder), SettingKey::kNoSlot},
    {"ServerApplicationType", "", T(PrefText::ServerApplicationType), SettingKey::kNoSlot},
    {"DebugLevel", "0", SettingKey::kNoSlot, N(PrefNumber::DebugLevel)},
    {"LogError", "0", SettingKey::kNoSlot, N(PrefNumber::LogError)},
    {"DisplayError", "1", SettingKey::kNoSlot, N(PrefNumber::DisplayError)},
    {"CatchSignal", "0", SettingKey::kNoSlot, N(PrefNumber::CatchSignal)},
    {"SecureFileMode", "660", T(PrefText::SecureFileMode), SettingKey::kNoSlot},
    {"InsecureFileMode", "666", T(PrefText::InsecureFileMode), SettingKey::kNoSlot},
    {"LimitThreads", "0", SettingKey::kNoSlot, N(PrefNumber::LimitThreads)},
    {"PreParseScript", "0", SettingKey::kNoSlot, N(PrefNumber::PreParseScript)},
    {"PurchaseTimeStamp", "0", SettingKey::kNoSlot, N(PrefNumber::PurchaseTimeStamp)},
    {"PostParseScript", "0", SettingKey::kNoSlot, N(PrefNumber::PostParseScript)},
    {"SafeWriteDatabase", "1", SettingKey::kNoSlot, N(PrefNumber::SafeWriteDatabase)},
    {"AbsolutePath", "0", SettingKey::kNoSlot, N(PrefNumber::AbsolutePath)},
    {"ZapNulls", "0", SettingKey::kNoSlot, N(PrefNumber::ZapNulls)},
    {"CartMode", "0", SettingKey::kNoSlot, N(PrefNumber::CartMode)},
    {"MathUseDateFormat", "0", SettingKey::kNoSlot, N(PrefNumber::MathUseDateFormat)},
    {"MaxArrayElements", "1000000", SettingKey::kNoSlot, N(PrefNumber::MaxArrayElements)},
    // One page's bounds on a shared host: bytes its tags may write, and tags
    // and names it may handle (about a second of work).
    {"MaxPageOutput", "33554432", SettingKey::kNoSlot, N(PrefNumber::MaxPageOutput)},
    {"MaxPageSteps", "10000000", SettingKey::kNoSlot, N(PrefNumber::MaxPageSteps)},
    // Threads serving requests; without a row (or 0), two per core.
    {"RequestThreads", nullptr, SettingKey::kNoSlot, N(PrefNumber::RequestThreads)},
    {"CenturyBreak", nullptr, SettingKey::kNoSlot, N(PrefNumber::CenturyBreak)},
    {"ReadDateFormat", nullptr, T(PrefText::ReadDateFormat), SettingKey::kNoSlot},
    // Without a row the text cipher and the seed scrambler use their defaults.
    {"TextCipherKey", nullptr, T(PrefText::TextCipherKey), SettingKey::kNoSlot},
    {"ScramblerSeed", nullptr, T(PrefText::ScramblerSeed), SettingKey::kNoSlot},
    {"CheckTemplateInterval", nullptr, T(PrefText::CheckTemplateInterval), SettingKey::kNoSlot},
    {"AutoCommit", nullptr, T(PrefText::AutoCommit), SettingKey::kNoSlot},
    {"FirstMimeHeader", nullptr, T(PrefText::FirstMimeHeader), SettingKey::kNoSlot},
    {"POPMailServer", nullptr, T(PrefText::POPMailServer), SettingKey::kNoSlot},
    {"MailSMTPPort", nullptr, T(PrefText::MailSMTPPort), SettingKey::kNoSlot},
    {"MailAuthValid", nullptr, T(PrefText::MailAuthValid), SettingKey::kNoSlot},
    {"MailAuthUser", nullptr, T(PrefText::MailAuthUser), SettingKey::kNoSlot},
    {"MailAuthPassword", nullptr, T(PrefText::MailAuthPassword), SettingKey::kNoSlot},
    {"LineItemChangePassword", nullptr, T(PrefText::LineItemChangePassword), SettingKey::kNoSlot},
    {"CompletedFolder", nullptr, T(PrefText::CompletedFolder), SettingKey::kNoSlot},
    {"ProblemsFolder", nullptr, T(PrefText::ProblemsFolder), SettingKey::kNoSlot},
    // Processes and files: SHELL can be switched off, and what it and
    // WAITFORFILE may take of a request, and the spawned threads, are bounded.
    {"ShellAllowed", "T", T(PrefText::ShellAllowed), SettingKey::kNoSlot},
    {"ShellTimeoutSeconds", "30", SettingKey::kNoSlot, N(PrefNumber::ShellTimeoutSeconds)},
    {"ShellOutputLimit", "10485760", SettingKey::kNoSlot, N(PrefNumber::ShellOutputLimit)},
    {"MaxSpawnThreads", "16", SettingKey::kNoSlot, N(PrefNumber::MaxSpawnThreads)},
    {"MaxWaitForFileSeconds", "120", SettingKey::kNoSlot, N(PrefNumber::MaxWaitForFileSeconds)},
    {"TCPTimeoutSeconds", "30", SettingKey::kNoSlot, N(PrefNumber::TCPTimeoutSeconds)},
    {"TCPMaxAnswer", "100000000", SettingKey::kNoSlot, N(PrefNumber::TCPMaxAnswer)},
    // A page running longer is written to the slow-page log "vantix.slow"; 0: off.
    {"SlowPageSeconds", "0", SettingKey::kNoSlot, N(PrefNumber::SlowPageSeconds)},
    {"MailTimeoutSeconds", "60", SettingKey::kNoSlot, SettingKey::kNoSlot},
    {"EMailMaxAgeHours", "72", SettingKey::kNoSlot, SettingKey::kNoSlot},
    {"MailVerifyCertificate", "F", SettingKey::kNoSlot, SettingKey::kNoSlot},
    {"TriggerVerifyCertificate", "T", SettingKey::kNoSlot, SettingKey::kNoSlot},
    // The SQL data sources each sandbox's pages may use (sql/data_source_grants.h);
    // without a row, none. Only the engine's file holds it: a sandbox cannot.
    {"SandboxDataSources", nullptr, T(PrefText::SandboxDataSources), SettingKey::kNoSlot},
    // Where the state files live: empty for the working folder, else a libpq
    // connection string of the PostgreSQL database several hosts share. Read
    // at start-up only.
    {"StateStore", nullptr, T(PrefText::StateStore), SettingKey::kNoSlot},
};

std::atomic<const SettingsSource*> gSource{nullptr};

// The interned texts: nodes of an unordered set never move, and the set is
// never destroyed, so its texts outlive every reader.
std::mutex gInternLock;
std::unordered_set<std::string>& Interned() {
  static auto* interned = new std::unordered_set<std::string>;
  return *interned;
}

const SettingKey* KeyOfText(PrefText key) {
  for (const SettingKey& k : kKeys) {
    if (k.text == T(key)) return &k;
  }
  return nullptr;
}

const SettingKey* KeyOfNumber(PrefNumber key) {
  for (const SettingKey& k : kKeys) {
    if (k.number == N(key)) return &k;
  }
  return nullptr;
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

std::span<const SettingKey> SettingKeys() { return kKeys; }

const SettingKey* FindSettingKey(const char* name) {
  for (const SettingKey& k : kKeys) {
    if (TextCompare(k.name, name) == 0) return &k;
  }
  return nullptr;
}

long CheckedCenturyBreak(long value) {
  return value < 0 || value > 99 ? kDefaultCenturyBreak : value;
}

namespace {

// The snapshots this thread's page has pinned, by slot id. A page reads few
// slots (the engine's and its sandbox's), so a short list serves.
struct PinnedSnapshot {
  unsigned long slot;
  std::shared_ptr<const SettingsSnapshot> snapshot;
};
struct PagePins {
  bool active = false;
  std::vector<PinnedSnapshot> pins;
};
thread_local PagePins tPagePins;

std::atomic<unsigned long> gNextSlotId{1};

}  // namespace

SettingsSnapshotSlot::SettingsSnapshotSlot() : id_(gNextSlotId.fetch_add(1)) {}

std::shared_ptr<const SettingsSnapshot> SettingsSnapshotSlot::Load() const {
  std::lock_guard<std::mutex> hold(lock_);
  return current_;
}

void SettingsSnapshotSlot::Store(std::shared_ptr<const SettingsSnapshot> next) {
  if (tPagePins.active) {
    // The page that changes a value reads its own change from then on.
    for (PinnedSnapshot& pin : tPagePins.pins) {
      if (pin.slot == id_) pin.snapshot = next;
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  current_.swap(next);
  // The previous snapshot is freed after the lock is let go, when `next` ends.
}

const SettingsSnapshot* SettingsSnapshotSlot::Pinned() const {
  if (!tPagePins.active) return nullptr;
  for (const PinnedSnapshot& pin : tPagePins.pins) {
    if (pin.slot == id_) return pin.snapshot.get();
  }
  std::shared_ptr<const SettingsSnapshot> current = Load();
  if (!current) return nullptr;
  tPagePins.pins.push_back({id_, std::move(current)});
  return tPagePins.pins.back().snapshot.get();
}

SettingsPagePin::SettingsPagePin() : outer_(!tPagePins.active) { tPagePins.active = true; }

SettingsPagePin::~SettingsPagePin() {
  if (!outer_) return;
  tPagePins.active = false;
  tPagePins.pins.clear();  // keeps its capacity for the thread's next page
}

const char* InternSettingText(const char* text) {
  if (!text) return nullptr;
  std::lock_guard<std::mutex> hold(gInternLock);
  return Interned().insert(text).first->c_str();
}

void InstallSettingsSource(const SettingsSource* source) { gSource.store(source); }

const SettingsSource* InstalledSettingsSource() { return gSource.load(); }

const char* PrefTextValue(PrefText key) {
  if (const SettingsSource* source = gSource.load()) return source->Text(key);
  return PrefTextDefault(key);
}

const char* PrefTextDefault(PrefText key) {
  const SettingKey* k = KeyOfText(key);
  return k && k->defaultValue ? k->defaultValue : "";
}

const char* PrefTextName(PrefText key) {
  const SettingKey* k = KeyOfText(key);
  return k ? k->name : "";
}

long PrefNumberValue(PrefNumber key) {
  if (const SettingsSource* source = gSource.load()) return source->Number(key);
  if (key == PrefNumber::CenturyBreak) return kDefaultCenturyBreak;
  const SettingKey* k = KeyOfNumber(key);
  return k && k->defaultValue ? std::atol(k->defaultValue) : 0;
}

bool AutoCommitIsOn() { return IsSwitchOn(PrefTextValue(PrefText::AutoCommit)); }

unsigned SecureFileMode() {
  const char* text = PrefTextValue(PrefText::SecureFileMode);
  char* end;
  unsigned long mode = std::strtoul(text, &end, 8);
  return *text && !*end && mode <= 07777 ? static_cast<unsigned>(mode) : 0660;
}

const char* InstalledPrefsFileName() {
  const SettingsSource* source = gSource.load();
  return source ? source->FileName() : nullptr;
}
