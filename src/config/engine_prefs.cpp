/*
 * Keeps the engine's preferences in a PrefsTable and publishes their cached texts and numbers as
 * immutable snapshots that readers load without taking the lock. LoadPrefs and Reload build a
 * whole snapshot from the table under lock_, store it in one step, and then rebuild the standard
 * conversions. SetPref changes one row, and RefreshCache republishes a copy of the snapshot with
 * that key's values read again. Every by-name call first asks SandboxScope and hands off to the
 * sandbox's own SandboxPrefs when it gets one. Texts are interned, so a pointer taken from any
 * snapshot stays usable after that snapshot is replaced.
 */
#include "config/engine_prefs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/request_data.h"
#include "base/sandbox_test.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "config/prefs_table.h"
#include "config/sandbox_prefs.h"
#include "tags/conversion_tags.h"

EnginePrefs* gEnginePrefs = nullptr;

namespace {

// T and N turn the enum keys into indices into the snapshot's texts and numbers arrays.
constexpr int T(PrefText k) { return static_cast<int>(k); }
constexpr int N(PrefNumber k) { return static_cast<int>(k); }

// CenturyBreak has no default row, yet a missing or empty row must not read as
// 0: that would put every two-digit year above 00 in the 1900s.
long CenturyBreakOf(const char* row, long number) {
  return row && *row ? CheckedCenturyBreak(number) : kDefaultCenturyBreak;
}
constexpr int kNoSlot = SettingKey::kNoSlot;
constexpr std::size_t kFileNameMax = 31;  // longest preferences file name

// The values before loading: no rows, the file's default name.
std::shared_ptr<const SettingsSnapshot> InitialSnapshot() {
  auto initial = std::make_shared<SettingsSnapshot>();
  initial->numbers[N(PrefNumber::CenturyBreak)] = kDefaultCenturyBreak;
  initial->fileName = InternSettingText("vantix.ini");
  return initial;
}

// The by-name operations work on the sandbox's own preferences when the
// thread works for a sandbox outside root mode (its trigger thread, say).
SandboxPrefs* SandboxScope() {
  // Null whenever SandboxTestPasses rejects the current request; the engine's own table then
  // answers.
  const RequestData* request = CurrentRequest();
  return SandboxTestPasses(request) ? request->sandbox.preferences : nullptr;
}

}  // namespace

EnginePrefs::EnginePrefs() : store_(new PrefsTable) { snapshot_.Store(InitialSnapshot()); }

EnginePrefs::~EnginePrefs() {
  // Clears the process-wide pointers only while they still point at this object.
  if (gEnginePrefs == this) gEnginePrefs = nullptr;
  if (InstalledSettingsSource() == this) InstallSettingsSource(nullptr);
  delete store_;
}

void EnginePrefs::LoadPrefs() {
  {
    CriticalSectionGuard hold(&lock_);
    // Starts from the initial values, so a key without a row is cached as null.
    auto loaded = std::make_shared<SettingsSnapshot>(*InitialSnapshot());
    std::string fileName = FindPrefsFileName(nullptr);
    // A 40-character name, say, is cut to its first 31 characters before it is interned and
    // opened.
    if (fileName.size() > kFileNameMax) fileName.resize(kFileNameMax);
    loaded->fileName = InternSettingText(fileName.c_str());
    store_->Open(loaded->fileName);
    for (const SettingKey& k : SettingKeys()) {
      if (k.text != kNoSlot) loaded->texts[k.text] = InternSettingText(store_->Find(k.name));
    }
    // Stored and installed before the defaults are written, because SetPrefDefault reaches
    // RefreshCache, which copies this snapshot, and GetPrefNumber below reads texts through it.
    snapshot_.Store(loaded);
    gEnginePrefs = this;
    InstallSettingsSource(this);
    // Each default adds a row only when the key has none; SetPref then refreshes that key's cached
    // value.
    for (const SettingKey& k : SettingKeys()) {
      if (k.defaultValue) SetPrefDefault(k.name, k.defaultValue);
    }
    // The numbers are parsed only after the defaults are written, so a key whose only value is its
    // default reads that default as a number.
    auto numbered = std::make_shared<SettingsSnapshot>(*snapshot_.Load());
    for (const SettingKey& k : SettingKeys()) {
      // GetPrefNumber takes lock_ again while this thread already holds it, which works because
      // the lock is re-entrant.
      if (k.number != kNoSlot) numbered->numbers[k.number] = GetPrefNumber(k.name);
    }
    // Overrides the parsed number: a missing or empty row keeps kDefaultCenturyBreak, and any
    // other row goes through CheckedCenturyBreak.
    numbered->numbers[N(PrefNumber::CenturyBreak)] = CenturyBreakOf(
        store_->Find("CenturyBreak"), numbered->numbers[N(PrefNumber::CenturyBreak)]);
    snapshot_.Store(numbered);
  }
  ReloadStandardConversions();  // the standard byte table follows every reading
}

void EnginePrefs::Reload() {
  {
    CriticalSectionGuard hold(&lock_);
    store_->Reopen();
    auto next = std::make_shared<SettingsSnapshot>(*InitialSnapshot());
    // Reload keeps the file name found at load and does not search for it again.
    next->fileName = snapshot_.Load()->fileName;
    for (const SettingKey& k : SettingKeys()) {
      // Missing defaults go straight into the table, without RefreshCache, because the loop below
      // builds every cached value anyway.
      if (k.defaultValue && !store_->Find(k.name)) store_->Set(k.name, k.defaultValue);
    }
    for (const SettingKey& k : SettingKeys()) {
      const char* value = store_->Find(k.name);
      if (k.text != kNoSlot) next->texts[k.text] = InternSettingText(value);
      long number = 0;
      // The number stays 0 when the row is missing or its value does not start with one: "12abc"
      // reads 12, "abc" reads 0.
      if (k.number != kNoSlot && value && std::sscanf(value, "%ld", &number) == 1)
        next->numbers[k.number] = number;
    }
    next->numbers[N(PrefNumber::CenturyBreak)] =
        CenturyBreakOf(store_->Find("CenturyBreak"), next->numbers[N(PrefNumber::CenturyBreak)]);
    snapshot_.Store(next);
  }
  ReloadStandardConversions();
}

const char* EnginePrefs::GetPref(const char* name, bool create) {
  // The sandbox hand-off comes before the null check, so the sandbox's table decides what a null
  // name does.
  if (SandboxPrefs* own = SandboxScope()) return own->GetPref(name, create);
  if (!name) return nullptr;
  const SettingKey* key = FindSettingKey(name);
  // A cached key is answered from the snapshot without the lock; a null cached text (no row yet)
  // falls through to the table.
  if (key && key->text != kNoSlot) {
    if (const char* text =
            snapshot_.With([&](const SettingsSnapshot& s) { return s.texts[key->text]; }))
      return text;
  }
  CriticalSectionGuard hold(&lock_);  // the row may not change while it is copied
  const char* value = InternSettingText(store_->Find(name));
  // With `create`, a missing row is added with "" through SetPref, which also republishes the
  // cache.
  if (!value && create) {
    SetPref(name, "");
    value = InternSettingText(store_->Find(name));
  }
  return value;
}

long EnginePrefs::GetPrefNumber(const char* name) {
  if (SandboxPrefs* own = SandboxScope()) return own->GetPrefNumber(name);
  CriticalSectionGuard hold(&lock_);
  const char* value = GetPref(name, false);
  long number = 0;
  // A null value and a value that does not parse both give 0.
  if (value && std::sscanf(value, "%ld", &number) != 1) number = 0;
  return number;
}

void EnginePrefs::SetPref(const char* name, const char* value) {
  if (SandboxPrefs* own = SandboxScope()) return own->SetPref(name, value);
  if (!name || !value) return;
  CriticalSectionGuard hold(&lock_);
  store_->Set(name, value);
  RefreshCache(name);
}

void EnginePrefs::SetPrefDefault(const char* name, const char* value) {
  if (SandboxPrefs* own = SandboxScope()) return own->SetPrefDefault(name, value);
  CriticalSectionGuard hold(&lock_);
  // The check and the set run under one hold of lock_, so no other writer can add the row between
  // them.
  if (!store_->Find(name)) SetPref(name, value);
}

int EnginePrefs::SavePrefs() {
  if (SandboxPrefs* own = SandboxScope()) return own->SavePrefs();
  CriticalSectionGuard hold(&lock_);
  return store_->Save();
}

const char* EnginePrefs::Text(PrefText key) const {
  const char* text = snapshot_.With([&](const SettingsSnapshot& s) { return s.texts[T(key)]; });
  return text ? text : "";
}

long EnginePrefs::Number(PrefNumber key) const {
  return snapshot_.With([&](const SettingsSnapshot& s) { return s.numbers[N(key)]; });
}

// Publishes a copy of the current snapshot with `name`'s cached value read
// again from the table; the caller holds lock_.
void EnginePrefs::RefreshCache(const char* name) {
  const SettingKey* key = FindSettingKey(name);
  if (!key) return;
  // Copies the current snapshot so every other key keeps its value; readers still holding the old
  // snapshot keep seeing the old values.
  auto next = std::make_shared<SettingsSnapshot>(*snapshot_.Load());
  if (key->text != kNoSlot) next->texts[key->text] = InternSettingText(store_->Find(name));
  if (key->number != kNoSlot) {
    long number = GetPrefNumber(name);
    if (key->number == N(PrefNumber::CenturyBreak)) {
      number = CenturyBreakOf(store_->Find(name), number);
    }
    next->numbers[key->number] = number;
  }
  snapshot_.Store(next);
}
