// EnginePrefs: the engine's settings, one key/value table ("vantix.ini" unless
// "version.txt" names another file). One instance lives for the process,
// published through gEnginePrefs and installed as the settings source once
// loaded; before that the readers of base/settings.h answer the built-in
// defaults, so code and tests that run without start-up see sensible values.
//
// Keys match without regard to case. The cached keys live in an immutable
// snapshot (base/settings.h) that each change replaces atomically, and every
// text handed out is interned, so reads are safe from any thread and a text
// stays valid for the life of the process. Changes and number reads of the
// table hold the object's re-entrant lock.
#pragma once

#include <memory>

#include "base/critical_section.h"
#include "base/settings.h"

class PrefsTable;

class EnginePrefs : public SettingsSource {
 public:
  EnginePrefs();
  ~EnginePrefs() override;
  EnginePrefs(const EnginePrefs&) = delete;
  EnginePrefs& operator=(const EnginePrefs&) = delete;

  // Start-up only: finds the file name, opens or creates the table, caches
  // the texts, publishes this object through gEnginePrefs and installs it as
  // the settings source, writes missing defaults into the table and parses
  // the cached numbers.
  void LoadPrefs();
  // Reads the file again (SIGHUP) and publishes the new values as one
  // snapshot: a reader sees the old values or the new ones, never a mix.
  void Reload();

  // The by-name operations below act on the sandbox's own preferences while
  // the calling thread works for a sandbox outside root mode.
  //
  // Value of the first row whose key equals `name` (interned), or null; with
  // `create` a missing row is added with an empty value first.
  const char* GetPref(const char* name, bool create = false);
  // Leading "%ld" number of the value; 0 for a missing row or text.
  long GetPrefNumber(const char* name);
  // Replaces the first matching row or appends one, then publishes a new
  // snapshot with the key's cached value. Null name or value changes
  // nothing. Writes no file.
  void SetPref(const char* name, const char* value);
  // SetPref only when no row matches `name`.
  void SetPrefDefault(const char* name, const char* value);
  // Writes the table to its file; returns the table's result code.
  int SavePrefs();

  // Cached values ("" for a key without a row).
  const char* Text(PrefText key) const override;
  long Number(PrefNumber key) const override;
  // Name of the preferences file as found at load ("vantix.ini" by default).
  const char* FileName() const override {
    return snapshot_.With([](const SettingsSnapshot& s) { return s.fileName; });
  }

 private:
  // Publishes a copy of the current snapshot with `name`'s cached value read
  // again from the table.
  void RefreshCache(const char* name);

  SettingsSnapshotSlot snapshot_;  // cached values; never empty
  CriticalSection lock_;           // changes and number reads
  PrefsTable* store_;              // the preferences table
};

// The process's preferences once start-up loaded them, else null.
extern EnginePrefs* gEnginePrefs;
