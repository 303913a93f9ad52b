/*
 * Runs shell commands through RunShellCommand with a small wrapper that appends every chunk the
 * child writes to standard output into one string. The tests check the outcome code for each case:
 * a normal finish, a folder that cannot be entered, a timeout and an output cap. They also check
 * that the child gets no descriptor beyond the standard three.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

ShellOutcome Shell(const char* command, std::string* out, ShellLimits limits = {},
                   const char* folder = "") {
  // Each chunk passed to the callback is appended to *out, so out must stay valid until
  // RunShellCommand returns.
  return RunShellCommand(command, folder, limits,
                         [out](const char* data, std::size_t size) { out->append(data, size); });
}

}  // namespace

TEST(ChildProcess, CollectsStandardOutputOnlyInTheGivenFolder) {
  std::string out;
  // Only standard output is collected: the text sent to stderr is absent, and pwd shows the child
  // ran in the given folder.
  EXPECT_EQ(Shell("echo hi; echo err >&2; pwd", &out, {}, "/tmp"), ShellOutcome::kFinished);
  EXPECT_EQ(out, "hi\n/tmp\n");
  out.clear();
  EXPECT_EQ(Shell("cat; echo done", &out), ShellOutcome::kFinished) << "stdin is /dev/null";
  EXPECT_EQ(out, "done\n");
  // A folder that does not exist gives kStartFailed rather than running the command somewhere
  // else.
  EXPECT_EQ(Shell("true", &out, {}, "/no/such/folder"), ShellOutcome::kStartFailed);
}

TEST(ChildProcess, InheritsNoDescriptorOfTheEngine) {
  int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 3);
  std::string out;
  EXPECT_EQ(Shell("ls /proc/self/fd", &out), ShellOutcome::kFinished);
  // Had the open descriptor been inherited, its number would appear as a fifth entry.
  EXPECT_EQ(out, "0\n1\n2\n3\n") << "3 is the directory ls itself reads";
  close(leaked);
}

TEST(ChildProcess, TimeOutEndsTheWholeProcessGroup) {
  std::string out;
  ShellLimits limits;
  limits.timeoutMs = 300;
  auto start = std::chrono::steady_clock::now();
  // The shell waits on the background sleep, so returning well inside five seconds shows the
  // timeout also ended the sleep, not only the shell.
  EXPECT_EQ(Shell("sleep 30 & echo started; wait", &out, limits), ShellOutcome::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(out, "started\n");
}

TEST(ChildProcess, OutputIsCapped) {
  std::string out;
  ShellLimits limits;
  limits.outputCap = 1000;
  // yes never stops writing, so the run can only end through the cap, with exactly outputCap bytes
  // delivered.
  EXPECT_EQ(Shell("yes", &out, limits), ShellOutcome::kOutputCapped);
  EXPECT_EQ(out.size(), 1000u);
}
