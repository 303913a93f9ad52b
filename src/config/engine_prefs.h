// CEnginePrefs: the engine's settings, one key/value table ("vantix.ini" unless
// "version.txt" names another file). One instance lives for the process,
// published through gEnginePrefs and installed as the settings source once
// loaded; before that the readers of base/settings.h answer the built-in
// defaults, so code and tests that run without start-up see sensible values.
//
// Keys match without regard to case. Texts returned stay valid until the same
// key is changed; callers that keep a value copy it. Changes and number reads
// hold the object's re-entrant lock; cached text reads take no lock.
#pragma once

#include <cstddef>
#include <string>

#include "base/critical_section.h"
#include "base/settings.h"

class CPrefsTable;

class CEnginePrefs : public CSettingsSource {
 public:
  CEnginePrefs();
  ~CEnginePrefs() override;
  CEnginePrefs(const CEnginePrefs&) = delete;
  CEnginePrefs& operator=(const CEnginePrefs&) = delete;

  // Start-up only: finds the file name, opens or creates the table, caches
  // the texts, publishes this object through gEnginePrefs and as the settings
  // source, writes missing defaults into the table and parses the cached
  // numbers.
  void LoadPrefs();

  // The by-name operations below act on the sandbox's own preferences while
  // the calling thread works for a sandbox outside root mode.
  //
  // Value of the first row whose key equals `name`, or null; with `create` a
  // missing row is added with an empty value first.
  const char* GetPref(const char* name, bool create = false);
  // Leading "%ld" number of the value; 0 for a missing row or text.
  long GetPrefNumber(const char* name);
  // Replaces the first matching row or appends one, then refreshes the cached
  // copy of the key. Null name or value changes nothing. Writes no file.
  void SetPref(const char* name, const char* value);
  // SetPref only when no row matches `name`.
  void SetPrefDefault(const char* name, const char* value);
  // Writes the table to its file; returns the table's result code.
  int SavePrefs();

  // Cached values ("" for a key without a row).
  const char* Text(PrefText key) const override;
  long Number(PrefNumber key) const override;
  // Name of the preferences file as found at load ("vantix.ini" by default).
  const char* FileName() const override { return fileName_; }

 private:
  void RefreshCache(const char* name);
  void StoreText(PrefText key, const char* value);

  static constexpr std::size_t kFileNameMax = 31;
  char fileName_[kFileNameMax + 1];                        // preferences file
  std::string* texts_[static_cast<int>(PrefText::Count)];  // cached texts, null: no row
  long numbers_[static_cast<int>(PrefNumber::Count)];      // cached numbers
  CCriticalSection lock_;                                  // changes and number reads
  CPrefsTable* store_;                                     // the preferences table
};

// The process's preferences once start-up loaded them, else null.
extern CEnginePrefs* gEnginePrefs;
