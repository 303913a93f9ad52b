#include <cstdlib>

#include "base/settings.h"
#include "config/background_threads.h"
#include "config/startup.h"
#include "frontend/request_loop.h"

int main() {
  EngineStartup();
  int status = RunAcceptLoop(RequestThreadCount(PrefNumberValue(PrefNumber::RequestThreads)));
  // The background threads use the preferences and caches that end with
  // the process: let them finish first.
  StopBackgroundThreads();
  // Spawned templates still running use the process's objects: end without
  // destroying them.
  if (!EngineShutdown()) std::quick_exit(status);
  return status;
}
