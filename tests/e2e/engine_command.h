// The engine binary run with a command line of its own, for the tests of
// what a .case file cannot say: its options, its own listening socket, and
// the signals an administrator sends it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../support/local_server.h"
#include "fastcgi_client.h"

struct CommandOutcome {
  int exitCode = -1;   // -1 when it did not exit normally
  std::string output;  // standard output and error together
};

// Runs the binary with `args` in `workDir` and waits for it.
CommandOutcome RunEngineCommand(const std::string& workDir, const std::vector<std::string>& args);

// The engine started in `workDir` with `args` (usually --listen), left
// running until Stop or the destructor (SIGTERM, then SIGKILL).
class ServingEngine {
 public:
  ServingEngine(const std::string& workDir, const std::vector<std::string>& args);
  ~ServingEngine();
  ServingEngine(const ServingEngine&) = delete;
  ServingEngine& operator=(const ServingEngine&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // Sends SIGTERM and waits; the exit as DescribeExit words it.
  std::string Stop();
  bool Running();

 private:
  pid_t pid_ = -1;
};

// Waits until something accepts connections at the UNIX socket `path`.
bool WaitForUnixSocket(const std::string& path, int timeoutMs);
// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();
// Connects to a TCP address (IPv4 or IPv6 literal), waiting until it accepts; -1 on failure.
int ConnectTcp(const std::string& host, int port, int timeoutMs);

// Writes `text` to `path`, making its folders.
void WriteTestFile(const std::string& path, const std::string& text);
// The whole file, or "" when it cannot be read.
std::string ReadTestFile(const std::string& path);
// A GET of `page` (a path below the document root `siteDir`) from 127.0.0.1.
FastCgiRequest LocalPageRequest(const std::string& siteDir, const std::string& page,
                                const std::string& query = "");

// A peer that reads a line and then says nothing until released, so that a
// page talking to it stays in flight.
class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer() { Release(); }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  int port() const { return server_.port(); }
  // Waits (up to 20 s) until a page has sent its line.
  bool AwaitAsked();
  // Lets the peer answer.
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false, released_ = false;
  LocalServer server_;
};
