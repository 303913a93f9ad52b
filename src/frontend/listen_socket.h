// The listening socket the engine serves: one it opens itself (--listen), one
// the service manager passes (socket activation), or descriptor 0 as a
// process manager hands it. Opened before start-up switches the account, so
// that a socket in a root-owned folder or a low port still works.
#pragma once

#include <string>

struct CommandLine;

// The descriptor to serve, or -1 with `error`. --listen wins over socket
// activation, which wins over descriptor 0.
int OpenListenSocket(const CommandLine& line, std::string* error);

// Tells the service manager (when one started the engine with a notify
// socket) that the engine is ready or is stopping; a no-op otherwise.
void NotifyServiceReady();
void NotifyServiceStopping();
