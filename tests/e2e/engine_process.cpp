/*
 * Runs the engine in a throwaway folder for end-to-end tests, serving on a UNIX socket that it
 * receives as descriptor 0. The constructor builds the folders, copies the data files and writes
 * preferences that name the current account. Start creates the listener, forks the engine and
 * keeps the child's pid. Running, WaitForExit and Stop share pid_, exited_ and exitStatus_, and
 * the child is reaped once, in Running. The destructor stops a started engine, expects a clean
 * end, and deletes the whole folder.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
int ListenOn(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // The address is filled before the check, but it is used only when the socket exists.
  if (fd < 0) return -1;
  // bind fails if a file already sits at `path`.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs in the child: listening socket as descriptor 0, stderr to the file
// `errorFile`, nothing else inherited but stdout, a clean environment (but for
// the sanitizers' options, so that a sanitized engine reports as the test run
// asks, and the private ODBC configuration of a test that set one up).
[[noreturn]] void ExecEngine(int listener, const std::string& workDir,
                             const std::string& errorFile) {
  ::dup2(listener, 0);
  // The listener must be closed after the dup2 so that only descriptor 0 holds the socket. This is
  // skipped when it already is 0.
  if (listener != 0) ::close(listener);
  // O_APPEND lets a restart add to the same file. O_CLOEXEC applies only to the original
  // descriptor, not to the copy on descriptor 2.
  int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The exit codes 125, 126 and 127 tell a failed error file, chdir and exec apart in
  // DescribeExit's wording.
  if (error < 0 || ::dup2(error, 2) != 2) ::_exit(125);
  if (::chdir(workDir.c_str()) != 0) ::_exit(126);
  // The engine gets no arguments, only the socket on descriptor 0.
  char* const argv[] = {const_cast<char*>(VANTIX_BINARY), nullptr};
  std::vector<std::string> variables = {"PATH=/usr/bin:/bin"};
  for (const char* name :
       {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ODBCSYSINI", "ODBCINI"}) {
    if (const char* value = std::getenv(name)) variables.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  ::execve(VANTIX_BINARY, argv, envp.data());
  ::_exit(127);
}
}  // namespace

std::string DescribeExit(int status) {
  // For example, a normal exit with code 3 gives "exited with status 3", and SIGKILL gives "killed
  // by signal 9".
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

EngineProcess::EngineProcess() {
  std::string pattern = (fs::temp_directory_path() / "vantix-e2e-XXXXXX").string();
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder.
  if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  fs::create_directories(engineDir());
  fs::create_directories(siteDir());
  fs::path data = fs::path(VANTIX_SOURCE_DIR) / "data";
  if (fs::is_directory(data)) fs::copy(data, engineDir(), fs::copy_options::recursive);
  std::string prefs = engineDir() + "/vantix.ini";
  // A vantix.ini copied from the data folder is left as it is.
  if (!fs::exists(prefs)) {
    std::ofstream(prefs, std::ios::binary) << WithEngineAccount("Preference\tValue\n");
  }
}

std::string WithEngineAccount(const std::string& prefs) {
  // An existing UnixUser row wins.
  if (prefs.find("UnixUser\t") != std::string::npos) return prefs;
  const passwd* account = ::getpwuid(::geteuid());
  std::string text = prefs;
  // A last row without a line feed would merge with the added one.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += '\n';
  // The engine is told to run as the effective user, and "root" is used when that account cannot
  // be looked up.
  return text + "UnixUser\t" + (account ? account->pw_name : "root") + "\n";
}

EngineProcess::~EngineProcess() {
  if (started()) {
    std::string how = Stop();
    // A failed check is reported through gtest together with the tail of the engine's stderr.
    EXPECT_EQ(how, kCleanEnd) << "the engine's error output:\n" << ErrorOutput();
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing in a destructor.
  if (!root_.empty()) fs::remove_all(root_, ignored);
}

bool EngineProcess::Start() {
  int listener = ListenOn(socketPath());
  if (listener < 0) {
    error_ = "cannot listen on " + socketPath() + ": " + std::strerror(errno);
    return false;
  }
  // A stale true left from an earlier run would make Running report the new child as already gone.
  exited_ = false;  // a restart on the same folders
  pid_ = ::fork();
  if (pid_ == 0) ExecEngine(listener, engineDir(), root_ + "/engine.stderr");
  ::close(listener);
  if (pid_ < 0) error_ = std::string("fork failed: ") + std::strerror(errno);
  return pid_ > 0;
}

std::string EngineProcess::WholeErrorOutput() const {
  std::ifstream in(root_ + "/engine.stderr", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string EngineProcess::ErrorOutput() const {
  std::string text = WholeErrorOutput();
  constexpr std::size_t kShown = 16384;
  // Only the last 16384 bytes are shown, behind "...", so a long log does not swamp the failure
  // message.
  return text.size() > kShown ? "..." + text.substr(text.size() - kShown) : text;
}

std::string EngineProcess::End() const {
  std::string how = DescribeExit(exitStatus_);
  // A report of the address, leak, undefined-behaviour or thread sanitizer
  // fails the run even where it leaves the exit status alone.
  std::string output = WholeErrorOutput();
  // Both sanitizer reports and UBSan's ": runtime error: " lines count.
  if (output.find("Sanitizer") != std::string::npos ||
      output.find(": runtime error: ") != std::string::npos)
    how += " after a sanitizer report";
  return how;
}

bool EngineProcess::Running(std::string* how) {
  // waitpid reaps the child only once, so exited_ latches the result and exitStatus_ keeps the
  // status for End.
  if (!exited_ && pid_ > 0 && ::waitpid(pid_, &exitStatus_, WNOHANG) == pid_) exited_ = true;
  if (exited_) *how = End();
  // `how` is set only after the child has exited.
  return pid_ > 0 && !exited_;
}

bool EngineProcess::WaitForExit(int timeoutMs, std::string* how) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Returns true at once when no child is running.
  while (Running(how)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string EngineProcess::Stop() {
  std::string how = "not started";
  // An engine that has already exited is not signalled, and `how` carries its earlier end.
  if (Running(&how)) {
    ::kill(pid_, SIGTERM);
    // Generous: a sanitizer build checks for leaks on the way out, slowly on a busy machine.
    if (!WaitForExit(20000, &how)) {
      ::kill(pid_, SIGKILL);
      WaitForExit(3000, &how);
      how = "did not stop on SIGTERM; " + how;
    }
  }
  // pid_ is reset so a second Stop returns "not started".
  pid_ = -1;
  return how;
}
