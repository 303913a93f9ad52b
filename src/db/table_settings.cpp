/*
 * Picks the table write settings on each call: an installed source function when one is set,
 * otherwise the preferences read afresh. The source pointer is atomic, so any thread may swap it.
 */
#include "db/table_settings.h"

#include <atomic>

#include "base/settings.h"

static std::atomic<TableSettingsSource> gSource{nullptr};

TableWriteSettings TableSettingsFromPreferences() {
  TableWriteSettings settings;
  settings.autoCommit = AutoCommitIsOn();
  // Only a value above zero turns safe writes on.
  settings.safeWrite = PrefNumberValue(PrefNumber::SafeWriteDatabase) > 0;
  settings.fileMode = SecureFileMode();
  return settings;
}

void SetTableSettingsSource(TableSettingsSource source) { gSource.store(source); }

TableWriteSettings CurrentTableSettings() {
  TableSettingsSource source = gSource.load();
  return source ? source() : TableSettingsFromPreferences();
}
