// The FastCGI accept loop: serves requests on a listening socket (descriptor
// 0 unless the command line or the service manager gave another) with a pool of threads, each with its own request record and
// streams (one thread serves one request at a time on the calling thread).
#pragma once

// The number of serving threads: `requested` when positive, else two per core.
int RequestThreadCount(long requested);

// Serves until SIGTERM or SIGINT (or until accepting fails: the socket
// closed); requests being served then are finished first. Returns 0.
int RunAcceptLoop(int threads, int listenSocket = 0);
