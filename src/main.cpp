#include <cstdlib>

#include "config/startup.h"
#include "frontend/request_loop.h"

int main() {
  EngineStartup();
  int status = RunAcceptLoop();
  // Spawned templates still running use the process's objects: end without
  // destroying them.
  if (!EngineShutdown()) std::quick_exit(status);
  return status;
}
