/*
 * Runs one shell command under a deadline and an output cap. RunShellCommand creates a
 * close-on-exec pipe and spawns /bin/sh once, using a SpawnAttributes and a SpawnActions. It then
 * drains the pipe with poll until end of file, the deadline or the cap. Next it waits for the
 * shell with WaitUntil. When the shell timed out, overran the cap or outlived the deadline,
 * KillAndReap kills and reaps its whole process group. A wait error from either helper outranks
 * every other outcome.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern char** environ;

namespace {

// Monotonic milliseconds, unaffected by wall-clock changes; for example 5 s and 250,000,000 ns
// give 5250.
std::int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The spawn settings: own process group, default dispositions, nothing masked.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    // Group 0 makes the child the leader of a new group whose id equals its pid, which lets
    // KillAndReap signal the shell and all its descendants through -pid.
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// The child's descriptors: stdin /dev/null, stdout the pipe, stderr kept, the
// rest closed; and its folder.
class SpawnActions {
 public:
  SpawnActions(int outputFd, const char* folder) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 does not carry the pipe's close-on-exec flag, so only this end
    // of the pipe reaches the shell.
    posix_spawn_file_actions_adddup2(&actions_, outputFd, 1);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions_, folder);
  }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Waits for `pid` until `deadlineMs`; false when it is still running then.
bool WaitUntil(pid_t pid, std::int64_t deadlineMs, bool* waitFailed) {
  for (;;) {
    int status;
    // WNOHANG lets the loop check the deadline between tries, which are 2 ms apart.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) {
      *waitFailed = true;
      return true;
    }
    if (NowMs() >= deadlineMs) return false;
    usleep(2000);
  }
}

void KillAndReap(pid_t pid, bool* waitFailed) {
  kill(-pid, SIGKILL);
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *waitFailed = true;
      return;
    }
  }
}

}  // namespace

ShellOutcome RunShellCommand(const char* command, const char* folder, const ShellLimits& limits,
                             const std::function<void(const char*, std::size_t)>& sink) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ShellOutcome::kStartFailed;
  pid_t pid;
  int spawned;
  {
    SpawnAttributes attr;
    SpawnActions actions(fds[1], folder);
    char sh[] = "sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, const_cast<char*>(command ? command : ""), nullptr};
    spawned = posix_spawn(&pid, "/bin/sh", actions.Get(), attr.Get(), argv, environ);
  }
  // The parent's copy of the write end must be closed, or the read loop would never see end of
  // file.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return ShellOutcome::kStartFailed;
  }
  // A time-out of zero or less puts the deadline at now, so the loop below reports kTimedOut on
  // its first turn and the group is killed.
  const std::int64_t deadline = NowMs() + (limits.timeoutMs > 0 ? limits.timeoutMs : 0);
  ShellOutcome outcome = ShellOutcome::kFinished;
  std::size_t passed = 0;
  char buffer[65536];
  for (;;) {
    std::int64_t left = deadline - NowMs();
    if (left <= 0) {
      outcome = ShellOutcome::kTimedOut;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A poll result of 0 means the deadline passed; the next turn turns that into kTimedOut.
    if (ready <= 0) continue;
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file means every holder of the write end has closed it, not that the shell has
    // exited.
    if (got <= 0) break;
    // With a cap of 100, 90 bytes already passed and 30 read, take is 10 and the run ends as
    // kOutputCapped.
    std::size_t room = limits.outputCap - passed;
    std::size_t take = static_cast<std::size_t>(got) < room ? static_cast<std::size_t>(got) : room;
    if (take) sink(buffer, take);
    passed += take;
    if (take < static_cast<std::size_t>(got)) {
      outcome = ShellOutcome::kOutputCapped;
      break;
    }
  }
  close(fds[0]);
  bool waitFailed = false;
  // After end of file the shell may still be running; it gets until the same deadline before being
  // killed as timed out.
  if (outcome != ShellOutcome::kFinished || !WaitUntil(pid, deadline, &waitFailed)) {
    if (outcome == ShellOutcome::kFinished) outcome = ShellOutcome::kTimedOut;
    KillAndReap(pid, &waitFailed);
  }
  return waitFailed ? ShellOutcome::kWaitFailed : outcome;
}
