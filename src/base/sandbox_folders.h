// The folders of the sandbox the current thread works for (its RequestData's
// sandbox entry, unless in root mode), and the engine's own working folder.
// Outside a sandbox the sandbox folders are null.
#pragma once

#include <string>

struct SandboxEntry;

// The sandbox entry of the current thread's request when it is bound to a
// sandbox and not in root mode; null otherwise.
const SandboxEntry* CurrentSandbox();
// The sandbox entry the current thread's request is bound to, whatever its
// root mode (root mode switches look-ups, never confinement); null outside.
const SandboxEntry* BoundSandbox();

// The engine's working folder (no trailing "/").
std::string EngineFolder();
// Full folder of the current thread's sandbox, ending in "/"; null outside.
const char* SandboxFolder();
// Web folder (path prefix) of the current thread's sandbox; null outside.
const char* SandboxWebFolder();
