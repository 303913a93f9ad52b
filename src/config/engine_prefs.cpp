#include "config/engine_prefs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/request_data.h"
#include "base/sandbox_test.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "config/prefs_table.h"
#include "config/sandbox_prefs.h"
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

// The by-name operations work on the sandbox's own preferences when the
// thread works for a sandbox outside root mode (its trigger thread, say).
CSBPreferences* SandboxScope() {
  const RequestData* request = CurrentRequest();
  return SandboxTestPasses(request) ? request->sandbox.preferences : nullptr;
}

}  // namespace

CEnginePrefs::CEnginePrefs() : texts_{}, numbers_{}, store_(new CPrefsTable) {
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
  if (CSBPreferences* own = SandboxScope()) return own->GetPref(name, create);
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
  if (CSBPreferences* own = SandboxScope()) return own->GetPrefNumber(name);
  CCriticalSectionGuard hold(&lock_);
  const char* value = GetPref(name, false);
  long number = 0;
  if (value && std::sscanf(value, "%ld", &number) != 1) number = 0;
  return number;
}

void CEnginePrefs::SetPref(const char* name, const char* value) {
  if (CSBPreferences* own = SandboxScope()) return own->SetPref(name, value);
  if (!name || !value) return;
  CCriticalSectionGuard hold(&lock_);
  store_->Set(name, value);
  RefreshCache(name);
}

void CEnginePrefs::SetPrefDefault(const char* name, const char* value) {
  if (CSBPreferences* own = SandboxScope()) return own->SetPrefDefault(name, value);
  if (!store_->Find(name)) SetPref(name, value);
}

int CEnginePrefs::SavePrefs() {
  if (CSBPreferences* own = SandboxScope()) return own->SavePrefs();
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
