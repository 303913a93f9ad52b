#include "config/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/detached_threads.h"
#include "base/system_log.h"
#include "store/state_store.h"
#include "base/text_cipher.h"
#include "commerce/cart_hook.h"
#include "commerce/field_crypto.h"
#include "config/account_switch.h"
#include "config/background_threads.h"
#include "config/engine_prefs.h"
#include "config/sandbox_prefs.h"
#include "config/sandbox_registry.h"
#include "db/db_cache.h"
#include "db/safe_write.h"
#include "db/search_cache.h"
#include "engine/browser_table.h"
#include "engine/cart_hook_template.h"
#include "engine/interpreter.h"
#include "engine/template_cache.h"
#include "net/http_get.h"
#include "sql/odbc_library.h"
#include "xml/xml_library.h"
#include "xml/xml_source.h"

namespace {

// A limit of 0 or less in the preferences keeps the built-in one.
void SetPageLimitsFromPrefs() {
  InterpretLimits limits = GetInterpretLimits();
  if (long bytes = PrefNumberValue(PrefNumber::MaxPageOutput); bytes > 0) limits.maxBytes = bytes;
  if (long steps = PrefNumberValue(PrefNumber::MaxPageSteps); steps > 0) limits.maxSteps = steps;
  SetInterpretLimits(limits);
}

void LoadPreferences() {
  static EnginePrefs prefs;  // lives as long as the process
  prefs.LoadPrefs();
  InstallSandboxAwareSettings(&prefs);
  SetPageLimitsFromPrefs();
}

// XML sources named by URL: one GET with the TCP time-out, capped like a
// source file.
bool FetchXmlUrl(const std::string& url, std::string& bytes, std::string& error) {
  HttpGetOptions options;
  if (long seconds = PrefNumberValue(PrefNumber::TCPTimeoutSeconds); seconds > 0) {
    options.timeoutMs = static_cast<int>(seconds > 86400 ? 86400000 : seconds * 1000);
  }
  options.maxBytes = kMaxXmlSourceBytes;
  return HttpGet(url, options, bytes, error);
}

// Ends the process when the account does not exist: running on as root
// would be worse than not running.
void SwitchToEngineAccount() {
  const char* account = gEnginePrefs->GetPref("UnixUser");
  if (!account) account = "www";
  if (SwitchAccount(account, SystemLog) == AccountSwitchResult::MissingAccount) {
    ReportMissingAccount(account, SystemLog);
    std::exit(-1);
  }
}

// SQL is available when SQLLibraryPath names a driver manager that loads
// with every entry point; SQLStatementTimeout (seconds) bounds each statement.
void LoadSqlLibrary() {
  if (const char* timeout = gEnginePrefs->GetPref("SQLStatementTimeout")) {
    if (*timeout) SetSqlStatementTimeout(std::strtol(timeout, nullptr, 10));
  }
  LoadOdbcLibrary(gEnginePrefs->GetPref("SQLLibraryPath"), SystemLog);
}

// What a killed engine's safe writes left in `folder`, said in the system log.
void SweepFolder(const std::string& folder) {
  for (const std::string& line : SweepInterruptedWrites(folder)) SystemLog(line.c_str());
}

}  // namespace

namespace {

// A StateStore preference moves the state files into a database several
// hosts share. A host that cannot reach it stops: serving from its own
// folder instead would split the site's state.
void ConfigureSharedState() {
  std::string conninfo = PrefTextValue(PrefText::StateStore);
  if (conninfo.empty()) return;
  std::string error;
  if (!ConfigureStateStore(conninfo, &error)) {
    std::fprintf(stderr, "vantix: %s\n", error.c_str());
    SystemLog(error.c_str());
    std::exit(1);
  }
  // The sandbox registry was read from the folder before the store was known.
  DatabaseCache().FlushAll();
  TheSandboxRegistry().Load();
}

}  // namespace

void EngineStartup() {
  EngineCrc32();  // the file tags' CRC table, built before any request
  CreateDatabaseCache(static_cast<int>(ReadCacheSizePref(nullptr, "DatabasesCacheSize")));
  SweepFolder("");
  TheSandboxRegistry().Load();
  for (const SandboxEntry& entry : TheSandboxRegistry().Entries()) SweepFolder(entry.root);
  LoadPreferences();
  ConfigureSharedState();
  TheTemplateCache();  // sized from CacheSizePrefs, read with the starting account's rights
  CreateSearchCache(static_cast<int>(ReadCacheSizePref(nullptr, "SearchCacheSize")));
  InstallCartHookRunner(RunCartHookTemplate);
  InstallTextCipher(TextCipher{TextCipherEncrypt, TextCipherDecrypt});
  SwitchToEngineAccount();
  TheBrowserTable().Load("Browser Info.txt");
  LoadSqlLibrary();
  StartTriggerThreads();
  InitXmlLibraries();
  SetXmlUrlFetcher(FetchXmlUrl);
  StartMailThreads();
  // Sandboxes registered by a later load get their threads then.
  TheSandboxRegistry().SetLoadedListener([] { TheBackgroundThreads().StartSandboxThreads(); });
}

std::string ReloadEngineConfiguration() {
  if (gEnginePrefs) gEnginePrefs->Reload();
  SetPageLimitsFromPrefs();
  // The listener starts the threads of new sandboxes; those of removed ones
  // see their sandbox gone at their next refresh and end.
  TheSandboxRegistry().Load();
  std::vector<SandboxEntry> sandboxes = TheSandboxRegistry().Entries();
  int withPrefs = 0;
  for (const SandboxEntry& entry : sandboxes) {
    if (entry.preferences) {
      entry.preferences->Reload();
      ++withPrefs;
    }
  }
  int cached = TheTemplateCache().Counts().items;
  TheTemplateCache().FlushAll();
  int kept = TheTemplateCache().Counts().items;
  return "Reloaded on SIGHUP: preferences " + std::string(gEnginePrefs ? gEnginePrefs->FileName() : "") +
         ", sandbox registry (" + std::to_string(sandboxes.size()) + " sandboxes, " +
         std::to_string(withPrefs) + " with preferences), template cache emptied (" +
         std::to_string(cached - kept) + " dropped, " + std::to_string(kept) + " in use kept).";
}

bool EngineShutdown() {
  constexpr double kSpawnWaitSeconds = 10;
  if (WaitForDetachedThreads(kSpawnWaitSeconds)) return true;
  // The process ends without its destructors, which would write the cached
  // tables: write those not in use now, so a page's changes are not lost.
  CommitSweep();
  SystemLog("Spawned templates still running at shutdown were abandoned.");
  return false;
}
