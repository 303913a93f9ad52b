// Engine start-up: builds the process-wide objects once, in a fixed order,
// before the front end accepts its first request. Runs on the main thread
// before any other thread exists.
#pragma once

// Ends the process (status 255) when the account the preferences name for
// the engine does not exist.
void EngineStartup();
