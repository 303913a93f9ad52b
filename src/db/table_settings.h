// The preferences that govern how tables reach their files: AutoCommit,
// SafeWriteDatabase and SecureFileMode as base/settings.h answers them. Tests
// and benchmarks may install a source of their own instead. The source is
// called on every commit and append, from any thread, so it must be
// thread-safe.
#pragma once

struct TableWriteSettings {
  bool autoCommit;    // appends go straight to the file
  bool safeWrite;     // commits write a temporary file and rename it
  unsigned fileMode;  // permissions of every written table file
};

using TableSettingsSource = TableWriteSettings (*)();

// The settings as the preferences give them.
TableWriteSettings TableSettingsFromPreferences();

// Null goes back to TableSettingsFromPreferences.
void SetTableSettingsSource(TableSettingsSource source);
TableWriteSettings CurrentTableSettings();
