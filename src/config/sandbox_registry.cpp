/*
 * Builds the process's sandbox registry from a table of name, web path prefix and flag fields, and
 * answers look-ups by copying one entry into a request. LoadLocked rebuilds the entry list under
 * the write lock. It creates and loads a SandboxPrefs object only the first time a sandbox with a
 * preferences file is seen, and keeps those objects in a path-sorted vector that later loads
 * reuse. FindByPath and FindByName take the read lock and copy the first match, comparing paths
 * against upper-cased forms stored at load time. RealSandboxPath maps a marker path to the real
 * folder once per process, before BindPageToSandbox looks it up.
 */
#include "config/sandbox_registry.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/system_log.h"
#include "base/text_util.h"
#include "config/sandbox_prefs.h"
#include "db/table.h"

namespace {

constexpr const char* kPrefsFileName = "SandBoxPrefs";
constexpr const char* kEngineSandboxMarker = "/BrightfoldEngine/SandBoxes/";
constexpr const char* kSandboxesFolder = "SandBoxes";

// Holds the registry lock for one scope (reading or writing).
class RegistryLock {
 public:
  // held_ records whether Lock succeeded, so the destructor unlocks only a lock it really took.
  RegistryLock(CheckedRwLock& lock, RwLock::LockType type) : lock_(lock), held_(lock.Lock(type)) {}
  ~RegistryLock() {
    if (held_) lock_.Unlock();
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  bool Held() const { return held_; }

 private:
  CheckedRwLock& lock_;
  bool held_;
};

std::string Upper(const char* text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

std::string WorkingFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// A missing cell or a non-numeric one reads as 0; sscanf takes a leading number, so "12x" gives
// 12.
long NumberField(const Table& table, int64_t row, const char* name) {
  const char* text = table.GetCellByName(row, name);
  long value = 0;
  if (!text || std::sscanf(text, "%ld", &value) != 1) return 0;
  return value;
}

// Any nonzero value, such as 2 or -3, becomes 1.
std::int16_t Flag(long value) { return value != 0 ? 1 : 0; }

// Refuses over-long text rather than truncating it, so a path that does not fit makes LoadLocked
// skip the whole row.
bool Copy(char* dest, const std::string& text) {
  if (text.size() > kPathMax) return false;
  BoundedCopy(dest, text.c_str(), kPathMax);
  return true;
}

}  // namespace

// One entry and the upper-cased forms its path match compares against.
struct SandboxRegistry::Registered {
  SandboxEntry entry;
  std::string upperPrefix;  // path prefix, upper case
  std::string upperFolder;  // folder, upper case
};

SandboxRegistry::SandboxRegistry() = default;
SandboxRegistry::~SandboxRegistry() = default;

// Rejects empty or over-long names, "." and "..", "Globals" in any case, and names holding a
// slash, backslash or control character.
bool IsPlainSandboxName(const char* name) {
  if (!name || !*name || std::strlen(name) > kPathArgsMax) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  // The shared globals folder is nobody's own.
  if (TextCompare(name, "Globals") == 0) return false;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
  }
  return true;
}

void SandboxRegistry::Load(const char* tablePath) {
  {
    RegistryLock hold(lock_, RwLock::kWrite);
    LoadLocked(tablePath);
  }
  // Runs after the guard's scope ends, so the listener may take the registry lock itself, for
  // example through Entries.
  if (loaded_) loaded_();
}

void SandboxRegistry::LoadLocked(const char* tablePath) {
  // A table that fails to load leaves no entries, while prefs_ keeps the objects created by
  // earlier loads.
  entries_.clear();
  FileTable table;
  if (table.Load(tablePath) < 0 || table.NumFields() < 2) return;
  const std::string engine = WorkingFolder();
  const std::string globals = engine + "/SandBoxes/Globals/";
  for (int64_t row = 0; row < table.NumRecords(); ++row) {
    const char* name = table.GetCell(row, 0);
    const char* prefix = table.GetCell(row, 1);
    if (!prefix || !*prefix) continue;
    std::string pathPrefix = prefix;
    // "/shop" becomes "/shop/", so a path such as "/shopping/x" does not match this prefix.
    if (pathPrefix.back() != '/') pathPrefix += '/';
    Registered r{};
    SandboxEntry& e = r.entry;
    // Every copy is checked in one condition; a bad name or any overflowing path skips the row
    // with the same log line.
    if (!IsPlainSandboxName(name) || !Copy(e.root, std::string("SandBoxes/") + name + "/") ||
        !Copy(e.pathPrefix, pathPrefix) || !Copy(e.folder, engine + "/SandBoxes/" + name + "/") ||
        !Copy(e.relativeFolder, std::string("SandBoxes/") + name) ||
        !Copy(e.globalsFolder, globals)) {
      SystemLog(
          "A row of the sandbox registry was skipped: its name is not one plain folder name.");
      continue;
    }
    BoundedCopy(e.name, name, kPathArgsMax);
    e.commerce = Flag(NumberField(table, row, "COMMERCE"));
    e.mailer = Flag(NumberField(table, row, "EMAILER"));
    e.triggers = Flag(NumberField(table, row, "TRIGGERS"));
    const char* state = table.GetCellByName(row, "STATE");
    // Only a STATE cell equal to "Active", ignoring case, marks the entry active; a missing cell
    // leaves it inactive.
    e.active = state && TextCompare(state, "Active") == 0 ? 1 : 0;
    std::string prefsPath = e.root + std::string(kPrefsFileName);
    if (access(prefsPath.c_str(), F_OK) == 0) {
      SandboxPrefs* existing = PreferencesFor(e.relativeFolder);
      if (!existing) {
        auto prefs = std::make_unique<SandboxPrefs>(
            (std::string(e.relativeFolder) + "/" + kPrefsFileName).c_str());
        prefs->LoadPrefs();
        existing = prefs.get();
        // The insert point keeps prefs_ in TextCompare order, which the binary search in
        // PreferencesFor depends on.
        auto at = std::lower_bound(prefs_.begin(), prefs_.end(), existing,
                                   [](const auto& a, const SandboxPrefs* b) {
                                     return TextCompare(a->Path(), b->Path()) < 0;
                                   });
        prefs_.insert(at, std::move(prefs));
      }
      e.preferences = existing;
    }
    r.upperPrefix = Upper(e.pathPrefix);
    r.upperFolder = Upper(e.folder);
    entries_.push_back(std::move(r));
  }
}

SandboxPrefs* SandboxRegistry::PreferencesFor(const std::string& relativeFolder) const {
  std::string path = relativeFolder + "/" + kPrefsFileName;
  auto at = std::lower_bound(
      prefs_.begin(), prefs_.end(), path,
      [](const auto& a, const std::string& b) { return TextCompare(a->Path(), b.c_str()) < 0; });
  // lower_bound only finds the first path not below `path`, so an exact comparison is still
  // needed; when none is equal the result is null.
  return at != prefs_.end() && TextCompare((*at)->Path(), path.c_str()) == 0 ? at->get() : nullptr;
}

bool SandboxRegistry::FindByPath(const char* templatePath, SandboxEntry* dest) {
  if (!templatePath) return false;
  RegistryLock hold(lock_, RwLock::kRead);
  if (!hold.Held()) return false;
  std::size_t length = std::strlen(templatePath);
  // upper holds at most the first kPathMax characters and no terminator; begins compares only
  // within n, so a prefix longer than n never matches.
  char upper[kPathMax + 1];
  std::size_t n = std::min(length, kPathMax);
  for (std::size_t i = 0; i < n; ++i) upper[i] = UpperChar(templatePath[i]);
  auto begins = [&](const std::string& prefix) {
    return prefix.size() <= n && std::memcmp(upper, prefix.data(), prefix.size()) == 0;
  };
  // The first match in table order wins when prefixes or folders overlap.
  for (const Registered& r : entries_) {
    if (begins(r.upperPrefix) || begins(r.upperFolder)) {
      *dest = r.entry;
      return true;
    }
  }
  return false;
}

bool SandboxRegistry::FindByName(const char* name, SandboxEntry* dest) {
  if (!name) return false;
  RegistryLock hold(lock_, RwLock::kRead);
  if (!hold.Held()) return false;
  for (const Registered& r : entries_) {
    if (TextCompare(r.entry.name, name) == 0) {
      *dest = r.entry;
      return true;
    }
  }
  return false;
}

std::vector<SandboxEntry> SandboxRegistry::Entries() {
  RegistryLock hold(lock_, RwLock::kRead);
  std::vector<SandboxEntry> copies;
  copies.reserve(entries_.size());
  for (const Registered& r : entries_) copies.push_back(r.entry);
  return copies;
}

SandboxRegistry& TheSandboxRegistry() {
  static SandboxRegistry registry;
  return registry;
}

std::string RealSandboxPath(const char* templatePath) {
  const char* marker = templatePath ? std::strstr(templatePath, kEngineSandboxMarker) : nullptr;
  if (!marker) return templatePath ? templatePath : "";
  // The first path that needs it fixes the real folder for the process.
  static std::once_flag once;
  static std::string realFolder;
  // When the first marker path fails realpath or has no "SandBoxes" beside it, realFolder stays
  // empty and every later path is returned unchanged.
  std::call_once(once, [&] {
    // For "/x/BrightfoldEngine/SandBoxes/a/p.html", holder is "/x/BrightfoldEngine", and the
    // result is the real folder followed by "SandBoxes/a/p.html".
    std::string holder(templatePath, marker + std::strlen("/BrightfoldEngine"));
    char real[PATH_MAX];
    if (!realpath(holder.c_str(), real)) return;
    std::string folder = std::string(real) + "/";
    std::string probe = folder + kSandboxesFolder;
    if (access(probe.c_str(), F_OK) == 0) realFolder = folder;
  });
  if (realFolder.empty()) return templatePath;
  const char* rest = marker + std::strlen("/BrightfoldEngine/");
  return realFolder + rest;
}

void BindPageToSandbox(const char* templatePath, RequestData* request) {
  std::string path = RealSandboxPath(templatePath);
  // When no entry matches, request->sandbox keeps whatever it held before.
  TheSandboxRegistry().FindByPath(path.c_str(), &request->sandbox);
}

bool BindThreadToSandbox(const char* name, RequestData* request) {
  // Root mode is cleared even when no sandbox of that name exists.
  request->rootMode = 0;
  return TheSandboxRegistry().FindByName(name, &request->sandbox);
}
