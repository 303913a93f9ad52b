// CSBPreferences: the settings of one sandbox, kept in its own "SandBoxPrefs"
// table (the format of the engine's preferences file). The registry creates
// one per sandbox that has the file and keeps it for the process's lifetime.
//
// It caches the keys a page reads per request; the typed accessors of the
// engine's preferences answer those keys from the request's sandbox. Texts
// returned stay valid until the same key is changed. Changes and number reads
// hold the object's re-entrant lock; cached reads take no lock.
#pragma once

#include <cstddef>
#include <string>

#include "base/critical_section.h"
#include "base/settings.h"
#include "config/prefs_table.h"

class CSBPreferences {
 public:
  // `path` is the preferences file ("SandBoxes/<name>/SandBoxPrefs").
  explicit CSBPreferences(const char* path);
  ~CSBPreferences();
  CSBPreferences(const CSBPreferences&) = delete;
  CSBPreferences& operator=(const CSBPreferences&) = delete;

  // Opens the table (creating the file only when it does not exist), caches
  // the texts, writes the sandbox defaults of missing keys and parses the
  // cached numbers.
  void LoadPrefs();

  // As CEnginePrefs; "EMailSeconds" is engine-wide and answers null here.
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
  void RefreshCache(const char* name);

  static constexpr std::size_t kPathMax = 511;
  char path_[kPathMax + 1];                                // preferences file
  std::string* texts_[static_cast<int>(PrefText::Count)];  // cached texts, null: no row
  long numbers_[static_cast<int>(PrefNumber::Count)];      // cached numbers
  CCriticalSection lock_;                                  // changes and number reads
  CPrefsTable table_;                                      // the preferences table
};

// Installs the settings source that answers typed reads from the current
// request's sandbox preferences where it has them, else from `engine` (which
// must live as long as the process). Start-up calls it once, after loading.
void InstallSandboxAwareSettings(const CSettingsSource* engine);
