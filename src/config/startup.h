// Engine start-up: builds the process-wide objects once, in a fixed order,
// before the front end accepts its first request. Runs on the main thread
// before any other thread exists.
#pragma once

#include <string>

// Ends the process (status 255) when the account the preferences name for
// the engine does not exist.
void EngineStartup();

// After the accept loop: waits a bounded time for the templates SPAWN started.
// Returns false when some are still running; the process must then end
// without running the destructors of the objects they use.
bool EngineShutdown();

// SIGHUP: reads the preferences, the sandbox registry and every sandbox's
// preferences again (each published as a new snapshot: pages being served
// finish on what they hold), starts the threads of sandboxes registered since,
// and empties the template cache of the templates not in use. Returns what it
// did, for the system log.
std::string ReloadEngineConfiguration();
