// Engine start-up: builds the process-wide objects once, before the first
// request is accepted.
#pragma once

void EngineStartup();
