// SandboxPrefs: the settings of one sandbox, kept in its own "SandBoxPrefs"
// table (the format of the engine's preferences file). The registry creates
// one per sandbox that has the file and keeps it for the process's lifetime.
//
// It caches the keys a page reads per request; the typed accessors of the
// engine's preferences answer those keys from the request's sandbox, on any
// serving thread. The cached keys live in an immutable snapshot
// (base/settings.h) that a change or a reload replaces atomically, and every
// text handed out is interned, so a text stays valid for the life of the
// process. Changes, reloads and reads of the table hold the object's
// re-entrant lock; cached reads take only the snapshot's short lock.
#pragma once

#include <cstddef>

#include "base/critical_section.h"
#include "base/settings.h"
#include "config/prefs_table.h"

class SandboxPrefs {
 public:
  // `path` is the preferences file ("SandBoxes/<name>/SandBoxPrefs").
  explicit SandboxPrefs(const char* path);
  ~SandboxPrefs();
  SandboxPrefs(const SandboxPrefs&) = delete;
  SandboxPrefs& operator=(const SandboxPrefs&) = delete;

  // Opens the table (creating the file only when it does not exist), caches
  // the texts, writes the sandbox defaults of missing keys and parses the
  // cached numbers. Called again, it reads every cached key anew from the
  // table (which templates may have edited through the database tags) and
  // publishes them at once.
  void LoadPrefs();
  // Reads the file again (SIGHUP) and publishes the values as one snapshot.
  void Reload();

  // As EnginePrefs; "EMailSeconds" is engine-wide and answers null here.
  const char* GetPref(const char* name, bool create = false);
  long GetPrefNumber(const char* name);
  void SetPref(const char* name, const char* value);
  void SetPrefDefault(const char* name, const char* value);
  int SavePrefs();

  // True when the sandbox answers `key` itself (else the engine's value holds).
  static bool Covers(PrefText key);
  static bool Covers(PrefNumber key);
  // Cached values ("" or 0 for a key without a row).
  const char* Text(PrefText key) const;
  long Number(PrefNumber key) const;
  const char* Path() const { return path_; }

 private:
  // Sets `name`'s cached value in `next` from the table; the caller holds lock_.
  void ReadCached(const char* name, SettingsSnapshot& next);
  // Publishes a copy of the snapshot with `name`'s cached value read again.
  void RefreshCache(const char* name);

  static constexpr std::size_t kPathMax = 511;
  char path_[kPathMax + 1];        // preferences file; fixed at construction
  SettingsSnapshotSlot snapshot_;  // cached values; never empty
  CriticalSection lock_;          // changes, reloads and table reads
  bool opened_ = false;            // the table is open (guarded by lock_)
  PrefsTable table_;              // the preferences table
};

// Installs the settings source that answers typed reads from the current
// request's sandbox preferences where it has them, else from `engine` (which
// must live as long as the process). Start-up calls it once, after loading.
void InstallSandboxAwareSettings(const SettingsSource* engine);
