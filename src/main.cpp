#include "base/settings.h"
#include "config/startup.h"
#include "frontend/request_loop.h"

int main() {
  EngineStartup();
  return RunAcceptLoop(RequestThreadCount(PrefNumberValue(PrefNumber::RequestThreads)));
}
