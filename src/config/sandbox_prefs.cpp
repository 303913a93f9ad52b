#include "config/sandbox_prefs.h"

#include <cstdio>
#include <memory>

#include "base/request_data.h"
#include "base/text_util.h"

namespace {

// A key the sandbox caches or writes a default for, in the order defaults
// are written: a fresh file lists them in this order. Its cache slots are
// those of the engine's key table.
struct SandboxKey {
  const char* name;
  const char* defaultValue;  // null: no sandbox default
};

// The sandbox default is the engine's own default of the key.
constexpr const char kEngineDefault[] = "(engine)";

constexpr SandboxKey kKeys[] = {
    {"InsecureTextVars", "0"},
    {"RequireComment", "T"},
    {"TimeFormat", "%H:%M:%S"},
    {"DateFormat", "%m/%d/%Y"},
    {"InterpretAll", "F"},
    {"ShoppingCartFolder", "ShoppingCarts/"},
    {"OrdersFolder", "Orders/"},
    {"CommandsAllowed", "ShowPage, Search, Add, Remove, Purchase, Clear"},
    {"CommandSecurity", "T"},
    {"CheckTemplateExtensions", "T"},
    {"ValidTemplateExtensions", ".tmpl .tpl .html .htm .vtx"},
    {"CheckDatabaseExtensions", "T"},
    {"ValidDatabaseExtensions", ".db, .txt"},
    {"SweepCartFrequency", "1440"},
    {"ImmediateAppend", "T"},
    {"MaxAppends", "100"},
    {"EMailFolder", kEngineDefault},
    {"CompletedEMailFolder", kEngineDefault},
    {"ProblemEMailFolder", kEngineDefault},
    {"EMailLogFolder", kEngineDefault},
    {"DebugLevel", "0"},
    {"LogError", "0"},
    {"DisplayError", "1"},
    {"PreParseScript", "0"},
    {"PurchaseTimeStamp", "0"},
    {"PostParseScript", "0"},
    {"SafeWriteDatabase", "1"},
    {"AbsolutePath", "0"},
    {"ZapNulls", "0"},
    {"CartMode", "0"},
    {"MathUseDateFormat", "0"},
    {"CacheTemplates", nullptr},
    {"MaxFound", nullptr},
    {"CenturyBreak", nullptr},
    {"AutoCommit", nullptr},
    {"ReadDateFormat", nullptr},
    {"CheckTemplateInterval", nullptr},
};

constexpr int kNone = SettingKey::kNoSlot;
constexpr int N(PrefNumber k) { return static_cast<int>(k); }

// The engine's description of a sandbox key (its cache slots).
const SettingKey& Slots(const SandboxKey& key) { return *FindSettingKey(key.name); }

constexpr long kInitialMaxAppends = 100;

// The engine's description of `name` when the sandbox holds it, else null.
const SettingKey* FindKey(const char* name) {
  for (const SandboxKey& k : kKeys) {
    if (TextCompare(k.name, name) == 0) return &Slots(k);
  }
  return nullptr;
}

// The cached values of a sandbox whose table has none of the keys.
SettingsSnapshot InitialValues() {
  SettingsSnapshot initial;
  initial.numbers[N(PrefNumber::MaxAppends)] = kInitialMaxAppends;
  initial.numbers[N(PrefNumber::CenturyBreak)] = kDefaultCenturyBreak;
  return initial;
}

// The cached number of the row `value` (never null) for number slot `slot`.
// As in the engine's preferences, an empty CenturyBreak row must not read as
// 0, which would put every two-digit year above 00 in the 1900s.
long NumberOfRow(int slot, const char* value) {
  long number = 0;
  if (std::sscanf(value, "%ld", &number) != 1) number = 0;
  if (slot != N(PrefNumber::CenturyBreak)) return number;
  return *value ? CheckedCenturyBreak(number) : kDefaultCenturyBreak;
}

}  // namespace

SandboxPrefs::SandboxPrefs(const char* path) {
  BoundedCopy(path_, path, kPathMax);
  snapshot_.Store(std::make_shared<SettingsSnapshot>(InitialValues()));
}

SandboxPrefs::~SandboxPrefs() = default;

void SandboxPrefs::LoadPrefs() {
  CriticalSectionGuard hold(&lock_);
  if (!opened_) table_.Open(path_);
  opened_ = true;
  for (const SandboxKey& k : kKeys) {
    const char* value = k.defaultValue == kEngineDefault ? Slots(k).defaultValue : k.defaultValue;
    if (value && !table_.Find(k.name)) table_.Set(k.name, value);
  }
  // Readers see the values before or after the whole reading, never a mix.
  auto next = std::make_shared<SettingsSnapshot>(InitialValues());
  for (const SandboxKey& k : kKeys) ReadCached(k.name, *next);
  snapshot_.Store(next);
}

void SandboxPrefs::Reload() {
  {
    CriticalSectionGuard hold(&lock_);
    if (opened_) table_.Reopen();
  }
  LoadPrefs();
}

const char* SandboxPrefs::GetPref(const char* name, bool create) {
  if (!name || TextCompare(name, "EMailSeconds") == 0) return nullptr;
  const SettingKey* key = FindKey(name);
  if (key && key->text != kNone) {
    if (const char* text =
            snapshot_.With([&](const SettingsSnapshot& s) { return s.texts[key->text]; }))
      return text;
  }
  CriticalSectionGuard hold(&lock_);
  const char* value = table_.Find(name);
  if (!value && create) {
    SetPref(name, "");
    value = table_.Find(name);
  }
  return value;
}

long SandboxPrefs::GetPrefNumber(const char* name) {
  CriticalSectionGuard hold(&lock_);
  const char* value = GetPref(name, false);
  long number = 0;
  if (value && std::sscanf(value, "%ld", &number) != 1) number = 0;
  return number;
}

void SandboxPrefs::SetPref(const char* name, const char* value) {
  if (!name || !value) return;
  CriticalSectionGuard hold(&lock_);
  table_.Set(name, value);
  RefreshCache(name);
}

void SandboxPrefs::SetPrefDefault(const char* name, const char* value) {
  CriticalSectionGuard hold(&lock_);
  if (!table_.Find(name)) SetPref(name, value);
}

int SandboxPrefs::SavePrefs() {
  CriticalSectionGuard hold(&lock_);
  return table_.Save();
}

bool SandboxPrefs::Covers(PrefText key) {
  for (const SandboxKey& k : kKeys) {
    if (Slots(k).text == static_cast<int>(key)) return true;
  }
  return false;
}

bool SandboxPrefs::Covers(PrefNumber key) {
  for (const SandboxKey& k : kKeys) {
    if (Slots(k).number == N(key)) return true;
  }
  return false;
}

const char* SandboxPrefs::Text(PrefText key) const {
  const char* text =
      snapshot_.With([&](const SettingsSnapshot& s) { return s.texts[static_cast<int>(key)]; });
  return text ? text : "";
}

long SandboxPrefs::Number(PrefNumber key) const {
  return snapshot_.With([&](const SettingsSnapshot& s) { return s.numbers[N(key)]; });
}

void SandboxPrefs::ReadCached(const char* name, SettingsSnapshot& next) {
  const SettingKey* key = FindKey(name);
  if (!key) return;
  const char* value = table_.Find(name);  // interned
  if (key->text != kNone) next.texts[key->text] = value;
  if (key->number != kNone) {
    next.numbers[key->number] =
        value ? NumberOfRow(key->number, value) : InitialValues().numbers[key->number];
  }
}

void SandboxPrefs::RefreshCache(const char* name) {
  auto next = std::make_shared<SettingsSnapshot>(*snapshot_.Load());
  ReadCached(name, *next);
  snapshot_.Store(next);
}

namespace {

// Answers the typed reads: a request bound to a sandbox with preferences
// gets the sandbox's value of the keys a sandbox holds, root mode or not.
class SandboxAwareSettings : public SettingsSource {
 public:
  // Ends with the process: readers after it get the built-in defaults.
  ~SandboxAwareSettings() override {
    if (InstalledSettingsSource() == this) InstallSettingsSource(nullptr);
  }
  void SetEngine(const SettingsSource* engine) { engine_ = engine; }
  const char* Text(PrefText key) const override {
    const SandboxPrefs* own = Own();
    return own && SandboxPrefs::Covers(key) ? own->Text(key) : engine_->Text(key);
  }
  long Number(PrefNumber key) const override {
    const SandboxPrefs* own = Own();
    return own && SandboxPrefs::Covers(key) ? own->Number(key) : engine_->Number(key);
  }
  const char* FileName() const override { return engine_->FileName(); }

 private:
  static const SandboxPrefs* Own() {
    const RequestData* request = CurrentRequest();
    return request ? request->sandbox.preferences : nullptr;
  }
  const SettingsSource* engine_ = nullptr;  // the engine's preferences; not owned
};

}  // namespace

void InstallSandboxAwareSettings(const SettingsSource* engine) {
  static SandboxAwareSettings source;  // set and installed before other threads start
  source.SetEngine(engine);
  InstallSettingsSource(&source);
}
