// The FastCGI accept loop: serves requests on a listening socket (descriptor
// 0 unless the command line or the service manager gave another) with a pool of threads, each with its own request record and
// streams (one thread serves one request at a time on the calling thread).
#pragma once

#include <functional>

// What the signal waiter runs on SIGHUP and SIGUSR1 (on its own thread, while
// pages are served); set before RunAcceptLoop. Unset: the signal is ignored.
void SetSignalActions(std::function<void()> onHangup, std::function<void()> onUser1);

// The number of serving threads: `requested` when positive, else two per core.
int RequestThreadCount(long requested);

// Serves until SIGTERM or SIGINT (or until accepting fails: the socket
// closed); requests being served then are finished first. Returns 0.
int RunAcceptLoop(int threads, int listenSocket = 0);
