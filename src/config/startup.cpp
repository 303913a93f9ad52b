#include "config/startup.h"

#include <unistd.h>

#include "config/background_threads.h"
#include "config/browser_table.h"
#include "config/engine_prefs.h"
#include "db/table_settings.h"
#include "engine/text_util.h"

namespace {

constexpr std::size_t kFolderMax = 255;
char gEngineFolder[kFolderMax + 1];

void RecordEngineFolder() {
  char cwd[4096];
  BoundedCopy(gEngineFolder, getcwd(cwd, sizeof cwd) ? cwd : ".", kFolderMax);
}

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

const char* EngineFolder() { return gEngineFolder; }

void EngineStartup() {
  RecordEngineFolder();
  LoadPreferences();
  BrowserTable().Load("Browser Info.txt");
  StartTriggerThreads();
  StartMailThreads();
}
