// The FastCGI accept loop: serves one request after another on the listening
// socket at descriptor 0, on the calling thread.
#pragma once

// Returns 0 once accepting fails (the socket closed, or SIGTERM).
int RunAcceptLoop();
