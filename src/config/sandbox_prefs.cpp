#include "config/sandbox_prefs.h"

#include <cstdio>

#include "engine/text_util.h"

namespace {

constexpr int kNone = -1;

// A key the sandbox caches or writes a default for, in the order defaults
// are written: a fresh file lists them in this order.
struct SandboxKey {
  const char* name;
  const char* defaultValue;  // null: no sandbox default
  int text;                  // PrefText slot or kNone
  int number;                // PrefNumber slot or kNone
};

constexpr int T(PrefText k) { return static_cast<int>(k); }
constexpr int N(PrefNumber k) { return static_cast<int>(k); }

constexpr SandboxKey kKeys[] = {
    {"InsecureTextVars", "0", kNone, N(PrefNumber::InsecureTextVars)},
    {"RequireComment", "T", kNone, kNone},
    {"TimeFormat", "%H:%M:%S", T(PrefText::TimeFormat), kNone},
    {"DateFormat", "%m/%d/%Y", T(PrefText::DateFormat), kNone},
    {"InterpretAll", "F", T(PrefText::InterpretAll), kNone},
    {"ShoppingCartFolder", "ShoppingCarts/", T(PrefText::ShoppingCartFolder), kNone},
    {"OrdersFolder", "Orders/", T(PrefText::OrdersFolder), kNone},
    {"CommandsAllowed", "ShowPage, Search, Add, Remove, Purchase, Clear",
     T(PrefText::CommandsAllowed), kNone},
    {"CommandSecurity", "T", T(PrefText::CommandSecurity), kNone},
    {"CheckTemplateExtensions", "T", T(PrefText::CheckTemplateExtensions), kNone},
    {"ValidTemplateExtensions", ".tmpl .tpl .html .htm .vtx", T(PrefText::ValidTemplateExtensions),
     kNone},
    {"CheckDatabaseExtensions", "T", T(PrefText::CheckDatabaseExtensions), kNone},
    {"ValidDatabaseExtensions", ".db, .txt", T(PrefText::ValidDatabaseExtensions), kNone},
    {"SweepCartFrequency", "1440", kNone, kNone},
    {"ImmediateAppend", "T", T(PrefText::ImmediateAppend), kNone},
    {"MaxAppends", "100", kNone, N(PrefNumber::MaxAppends)},
    {"EMailFolder", "EMailFolder\\", kNone, kNone},
    {"CompletedEMailFolder", "EMailCompleted\\", kNone, kNone},
    {"ProblemEMailFolder", "EMailProblem\\", kNone, kNone},
    {"EMailLogFolder", "EMailLog\\", kNone, kNone},
    {"DebugLevel", "0", kNone, N(PrefNumber::DebugLevel)},
    {"LogError", "0", kNone, N(PrefNumber::LogError)},
    {"DisplayError", "1", kNone, N(PrefNumber::DisplayError)},
    {"PreParseScript", "0", kNone, N(PrefNumber::PreParseScript)},
    {"PurchaseTimeStamp", "0", kNone, N(PrefNumber::PurchaseTimeStamp)},
    {"PostParseScript", "0", kNone, N(PrefNumber::PostParseScript)},
    {"SafeWriteDatabase", "1", kNone, N(PrefNumber::SafeWriteDatabase)},
    {"AbsolutePath", "0", kNone, N(PrefNumber::AbsolutePath)},
    {"ZapNulls", "0", kNone, N(PrefNumber::ZapNulls)},
    {"CartMode", "0", kNone, N(PrefNumber::CartMode)},
    {"MathUseDateFormat", "0", kNone, N(PrefNumber::MathUseDateFormat)},
    {"CacheTemplates", nullptr, T(PrefText::CacheTemplates), kNone},
    {"MaxFound", nullptr, kNone, N(PrefNumber::MaxFound)},
    {"CenturyBreak", nullptr, kNone, N(PrefNumber::CenturyBreak)},
    {"AutoCommit", nullptr, T(PrefText::AutoCommit), kNone},
    {"ReadDateFormat", nullptr, T(PrefText::ReadDateFormat), kNone},
    {"CheckTemplateInterval", nullptr, T(PrefText::CheckTemplateInterval), kNone},
};

constexpr long kInitialMaxAppends = 100;
constexpr long kDefaultCenturyBreak = 25;

const SandboxKey* FindKey(const char* name) {
  for (const SandboxKey& k : kKeys) {
    if (TextCompare(k.name, name) == 0) return &k;
  }
  return nullptr;
}

long CheckedNumber(int slot, long value) {
  if (slot == N(PrefNumber::CenturyBreak) && (value < 0 || value > 99)) return kDefaultCenturyBreak;
  return value;
}

}  // namespace

CSBPreferences::CSBPreferences(const char* path) : texts_{}, numbers_{} {
  BoundedCopy(path_, path, kPathMax);
  numbers_[N(PrefNumber::MaxAppends)] = kInitialMaxAppends;
  numbers_[N(PrefNumber::CenturyBreak)] = kDefaultCenturyBreak;
}

CSBPreferences::~CSBPreferences() {
  for (std::string*& text : texts_) delete text;
}

void CSBPreferences::LoadPrefs() {
  CCriticalSectionGuard hold(&lock_);
  table_.Open(path_);
  for (const SandboxKey& k : kKeys) {
    if (k.text != kNone) RefreshCache(k.name);
  }
  for (const SandboxKey& k : kKeys) {
    if (k.defaultValue) SetPrefDefault(k.name, k.defaultValue);
  }
  for (const SandboxKey& k : kKeys) {
    if (k.number != kNone && table_.Find(k.name)) RefreshCache(k.name);
  }
}

const char* CSBPreferences::GetPref(const char* name, bool create) {
  if (!name || TextCompare(name, "EMailSeconds") == 0) return nullptr;
  const SandboxKey* key = FindKey(name);
  if (key && key->text != kNone && texts_[key->text]) return texts_[key->text]->c_str();
  const char* value = table_.Find(name);
  if (!value && create) {
    SetPref(name, "");
    value = table_.Find(name);
  }
  return value;
}

long CSBPreferences::GetPrefNumber(const char* name) {
  CCriticalSectionGuard hold(&lock_);
  const char* value = GetPref(name, false);
  long number = 0;
  if (value && std::sscanf(value, "%ld", &number) != 1) number = 0;
  return number;
}

void CSBPreferences::SetPref(const char* name, const char* value) {
  if (!name || !value) return;
  CCriticalSectionGuard hold(&lock_);
  table_.Set(name, value);
  RefreshCache(name);
}

void CSBPreferences::SetPrefDefault(const char* name, const char* value) {
  CCriticalSectionGuard hold(&lock_);
  if (!table_.Find(name)) SetPref(name, value);
}

int CSBPreferences::SavePrefs() {
  CCriticalSectionGuard hold(&lock_);
  return table_.Save();
}

bool CSBPreferences::Covers(PrefText key) {
  for (const SandboxKey& k : kKeys) {
    if (k.text == T(key)) return true;
  }
  return false;
}

bool CSBPreferences::Covers(PrefNumber key) {
  for (const SandboxKey& k : kKeys) {
    if (k.number == N(key)) return true;
  }
  return false;
}

const char* CSBPreferences::Text(PrefText key) const {
  const std::string* text = texts_[T(key)];
  return text ? text->c_str() : "";
}

long CSBPreferences::Number(PrefNumber key) const { return numbers_[N(key)]; }

void CSBPreferences::RefreshCache(const char* name) {
  const SandboxKey* key = FindKey(name);
  if (!key) return;
  if (key->text != kNone) {
    const char* value = table_.Find(name);
    std::string*& slot = texts_[key->text];
    delete slot;
    slot = value ? new std::string(value) : nullptr;
  }
  if (key->number != kNone) {
    numbers_[key->number] = CheckedNumber(key->number, GetPrefNumber(name));
  }
}
