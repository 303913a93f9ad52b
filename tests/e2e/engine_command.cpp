/*
 * Starts the engine binary as a child process for tests that need its command line, its own
 * listener or its signals, and supplies socket and file helpers for those tests. Exec is the
 * shared child path, with a fixed working folder, a reduced environment and no standard input.
 * RunEngineCommand runs the child to completion and captures its output, while ServingEngine
 * leaves it running until Stop or destruction. SilentPeer gives a test a TCP peer whose answer it
 * holds back until Release.
 */
#include "engine_command.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine_process.h"

namespace {

std::vector<std::string> Environment() {
  // A fixed PATH keeps the engine independent of the caller's environment. The named variables
  // pass through only when set.
  std::vector<std::string> variables = {"PATH=/usr/bin:/bin"};
  // NOTIFY_SOCKET: a test that plays the service manager names its socket.
  for (const char* name :
       {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "NOTIFY_SOCKET"}) {
    if (const char* value = std::getenv(name)) variables.push_back(std::string(name) + "=" + value);
  }
  return variables;
}

[[noreturn]] void Exec(const std::string& workDir, const std::vector<std::string>& args) {
  // The exit codes 126 and 127 keep a failed chdir apart from a failed exec in the outcome.
  if (::chdir(workDir.c_str()) != 0) ::_exit(126);
  std::vector<std::string> words = {VANTIX_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into `words` and `variables`, which live until execve replaces the process.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = Environment();
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  // Nothing on descriptor 0: the engine must not need it.
  ::close(0);
  ::execve(VANTIX_BINARY, argv.data(), envp.data());
  ::_exit(127);
}

bool Within(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() < deadline;
}

}  // namespace

CommandOutcome RunEngineCommand(const std::string& workDir, const std::vector<std::string>& args) {
  CommandOutcome outcome;
  int pipeFds[2];
  // If the pipe fails, the outcome keeps exitCode -1 and empty output.
  if (::pipe(pipeFds) != 0) return outcome;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    Exec(workDir, args);
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal leaves exitCode at -1.
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

ServingEngine::ServingEngine(const std::string& workDir, const std::vector<std::string>& args) {
  pid_ = ::fork();
  // No pipe is set up here, so the child writes to the test's own stdout and stderr.
  if (pid_ == 0) Exec(workDir, args);
}

ServingEngine::~ServingEngine() { Stop(); }

void ServingEngine::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

// With WNOHANG, waitpid returns 0 while the child is still alive. A nonzero result also reaps it.
bool ServingEngine::Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

std::string ServingEngine::Stop() {
  if (pid_ <= 0) return "not running";
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  // Polls every 10 ms for up to 20 seconds before escalating to SIGKILL.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (!Within(deadline)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      // Resetting pid_ makes a second Stop, or the destructor after Stop, return "not running"
      // without signalling.
      pid_ = -1;
      return "did not stop on SIGTERM";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return DescribeExit(status);
}

bool WaitForUnixSocket(const std::string& path, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The loop always tries at least once, even when timeoutMs is 0. A fresh socket is used for each
  // attempt.
  do {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy leaves the last byte of the zeroed address as the terminator, so a long path is cut
    // short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Within(deadline));
  return false;
}

int FreeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  // Binding to port 0 lets the kernel choose a port, which getsockname then reports. Closing the
  // socket frees the port for the engine, though another process may take it first.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

int ConnectTcp(const std::string& host, int port, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // A colon marks an IPv6 literal such as "::1". Anything else is read as IPv4.
    if (host.find(':') != std::string::npos) {
      auto* six = reinterpret_cast<sockaddr_in6*>(&storage);
      six->sin6_family = AF_INET6;
      six->sin6_port = htons(static_cast<uint16_t>(port));
      ::inet_pton(AF_INET6, host.c_str(), &six->sin6_addr);
      length = sizeof *six;
    } else {
      auto* four = reinterpret_cast<sockaddr_in*>(&storage);
      four->sin_family = AF_INET;
      four->sin_port = htons(static_cast<uint16_t>(port));
      ::inet_pton(AF_INET, host.c_str(), &four->sin_addr);
      length = sizeof *four;
    }
    int fd = ::socket(storage.ss_family, SOCK_STREAM, 0);
    // On success, the caller owns the returned descriptor.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Within(deadline));
  return -1;
}

void WriteTestFile(const std::string& path, const std::string& text) {
  // Parent folders are created first, because the ofstream would fail without them.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

FastCgiRequest LocalPageRequest(const std::string& siteDir, const std::string& page,
                                const std::string& query) {
  FastCgiRequest request;
  // page is expected to start with '/'. For example, siteDir "/r/site", page "/a.html" and query
  // "b=1" give SCRIPT_FILENAME "/r/site/a.html" and REQUEST_URI "/a.html?b=1".
  request.params = {
      {"REQUEST_METHOD", "GET"},  {"SCRIPT_FILENAME", siteDir + page},
      {"QUERY_STRING", query},    {"REQUEST_URI", page + (query.empty() ? "" : "?" + query)},
      {"DOCUMENT_ROOT", siteDir}, {"REMOTE_ADDR", "127.0.0.1"}};
  return request;
}

SilentPeer::SilentPeer()
    : server_([this](ServerPeer& client) {
        // This handler runs for each client connection. The 30-second wait bounds how long a peer
        // that is never released holds a connection.
        client.ReceiveUntil("\n");
        std::unique_lock<std::mutex> lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
        // The answer comes only after Release, or after the wait times out.
        client.Send("late");
      }) {}

bool SilentPeer::AwaitAsked() {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return asked_; });
}

void SilentPeer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  // Notifying after the lock is released lets waiting handlers take the lock at once.
  changed_.notify_all();
}
