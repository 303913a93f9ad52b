// The engine binary run with a command line of its own, for the tests of
// what a .case file cannot say: its options, its own listening socket, and
// the signals an administrator sends it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
