// The preferences that govern how tables reach their files. The preferences
// module installs a source once at start-up; until then the defaults apply
// (no autocommit, safe write on, mode 0660). The source is called on every
// commit and append, from any thread, so it must be thread-safe.
#pragma once

struct TableWriteSettings {
  bool autoCommit = false;   // appends go straight to the file
  bool safeWrite = true;     // commits write a temporary file and rename it
  unsigned fileMode = 0660;  // permissions of every written table file
};

using TableSettingsSource = TableWriteSettings (*)();

// Null restores the defaults.
void SetTableSettingsSource(TableSettingsSource source);
TableWriteSettings CurrentTableSettings();
