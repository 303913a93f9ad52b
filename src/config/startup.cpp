#include "config/startup.h"

void EngineStartup() {}
