#include "config/startup.h"

#include <unistd.h>

#include "config/background_threads.h"
#include "config/browser_table.h"
#include "config/engine_prefs.h"
#include "db/table_settings.h"

namespace {

TableWriteSettings TableSettingsFromPrefs() {
  TableWriteSettings settings;
  settings.autoCommit = AutoCommitIsOn();
  settings.safeWrite = PrefNumberValue(PrefNumber::SafeWriteDatabase) > 0;
  settings.fileMode = SecureFileMode();
  return settings;
}

void LoadPreferences() {
  static CEnginePrefs prefs;  // lives as long as the process
  prefs.LoadPrefs();
  SetTableSettingsSource(TableSettingsFromPrefs);
}

}  // namespace

void EngineStartup() {
  LoadPreferences();
  BrowserTable().Load("Browser Info.txt");
  StartTriggerThreads();
  StartMailThreads();
}
