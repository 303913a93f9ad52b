#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/settings.h"
#include "base/system_log.h"
#include "config/background_threads.h"
#include "config/config_check.h"
#include "config/startup.h"
#include "frontend/command_line.h"
#include "frontend/listen_socket.h"
#include "frontend/log_files.h"
#include "frontend/request_loop.h"
#include "frontend/state_transfer.h"
#include "store/pg_store.h"

namespace {

int RunCheck() {
  std::vector<ConfigProblem> problems = CheckConfiguration();
  for (const ConfigProblem& problem : problems) std::fprintf(stderr, "%s\n", DescribeProblem(problem).c_str());
  if (!problems.empty()) {
    std::fprintf(stderr, "vantix: configuration check failed: %zu problem%s\n", problems.size(),
                 problems.size() == 1 ? "" : "s");
    return 1;
  }
  std::printf("vantix: the configuration is good\n");
  return 0;
}

// --export-state / --import-state: the store named on the command line, else
// by the working folder's StateStore preference; the folder backend has
// nothing to copy to.
int RunStateTransfer(const CommandLine& line) {
  std::string conninfo;
  StateFileRule rule = ReadStateFileRule(&conninfo);
  if (!line.stateStore.empty()) conninfo = line.stateStore;
  if (conninfo.empty()) {
    std::fprintf(stderr, "vantix: no state store: give --state-store or set StateStore\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<PgStore> store = PgStore::Open(conninfo, &error);
  if (!store) {
    std::fprintf(stderr, "vantix: %s\n", error.c_str());
    return 1;
  }
  std::string errors;
  int copied = line.exportState ? ExportState(*store, rule, &errors) : ImportState(*store, &errors);
  std::fputs(errors.c_str(), stderr);
  if (copied < 0) {
    std::fprintf(stderr, "vantix: the state was not copied in full\n");
    return 1;
  }
  std::printf("vantix: %d state files copied %s the state store\n", copied,
              line.exportState ? "into" : "from");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, &line, &error)) {
    std::fprintf(stderr, "vantix: %s\nTry 'vantix --help'.\n", error.c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(CommandLineUsage().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("vantix %s\n", EngineVersion());
    return 0;
  }
  if (!line.workDir.empty() && ::chdir(line.workDir.c_str()) != 0) {
    std::perror(("vantix: --workdir " + line.workDir).c_str());
    return 1;
  }
  if (line.check) return RunCheck();
  if (line.exportState || line.importState) return RunStateTransfer(line);
  int listenSocket = OpenListenSocket(line, &error);
  if (listenSocket < 0) {
    std::fprintf(stderr, "vantix: %s\n", error.c_str());
    return 1;
  }
  // Blocked before any thread starts, so that every thread inherits the mask
  // and only the accept loop's signal waiter takes them; one that comes
  // during start-up waits for it instead of ending the process.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  EngineStartup();
  SetSignalActions([] { SystemLog(ReloadEngineConfiguration().c_str()); },
                   [] {
                     SystemLog(ReopenLogFiles().c_str());
                   });
  NotifyServiceReady();
  int status = RunAcceptLoop(RequestThreadCount(PrefNumberValue(PrefNumber::RequestThreads)), listenSocket);
  NotifyServiceStopping();
  // The background threads use the preferences and caches that end with
  // the process: let them finish first.
  StopBackgroundThreads();
  // Spawned templates still running use the process's objects: end without
  // destroying them.
  if (!EngineShutdown()) std::quick_exit(status);
  return status;
}
