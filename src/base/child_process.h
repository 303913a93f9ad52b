// Running one shell command as a child process and collecting its standard
// output. The child starts through posix_spawn (no copy of the engine's
// memory), in its own process group, with standard input from /dev/null, no
// descriptor of the engine besides its output pipe, and default signal
// handling; the engine's own signal handling is never changed. Only this
// child is waited for. Safe on any thread.
#pragma once

#include <cstddef>
#include <functional>

struct ShellLimits {
  int timeoutMs = 30000;            // the whole run; then the process group is killed
  std::size_t outputCap = 1 << 20;  // bytes passed on; beyond them the group is killed
};

enum class ShellOutcome {
  kFinished,      // the shell ended by itself (whatever its exit status)
  kStartFailed,   // no child: pipe, folder or spawn failure
  kTimedOut,      // killed at the time-out
  kOutputCapped,  // killed when its output passed the cap
  kWaitFailed,    // the child could not be waited for
};

// Runs "/bin/sh -c <command>" in `folder` (the current folder when empty) and
// hands its output to `sink` in pieces as it arrives, never more than the cap
// in all.
ShellOutcome RunShellCommand(const char* command, const char* folder, const ShellLimits& limits,
                             const std::function<void(const char* data, std::size_t size)>& sink);
