// The demo as a user runs it: nginx in a private folder passing requests to
// the engine through spawn-fcgi, fetched with curl. VANTIX_SOURCE_DIR and
// VANTIX_BINARY in the environment name a copy of the clone and the engine
// to use instead of the built-in paths (script/test runs these tests as an
// unprivileged account from a copy it owns).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/free_port.h"

namespace fs = std::filesystem;

namespace {
std::string FromEnvironment(const char* name, const char* builtIn) {
  const char* value = std::getenv(name);
  return value && *value ? value : builtIn;
}
const std::string kSourceDir = FromEnvironment("VANTIX_SOURCE_DIR", VANTIX_SOURCE_DIR);
const std::string kBinary = FromEnvironment("VANTIX_BINARY", VANTIX_BINARY);

bool Accepting(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> chunk;
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
    out.append(chunk.data(), n);
  ::pclose(pipe);
  return out;
}

// script/demo in a process group of its own, stopped with SIGTERM at the end.
class DemoServer {
 public:
  DemoServer(const std::string& runDir, const std::string& site, int port) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::setenv("VANTIX_BINARY", kBinary.c_str(), 1);
      if (!site.empty()) ::setenv("VANTIX_SITE", site.c_str(), 1);
      std::string script = kSourceDir + "/script/demo";
      std::string portText = std::to_string(port);
      ::execl("/bin/bash", "bash", script.c_str(), runDir.c_str(), portText.c_str(), nullptr);
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
  }
  ~DemoServer() {
    ::kill(-pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

 private:
  pid_t pid_;  // the demo script, leader of its process group
};

// Waits for the demo on `port`, then checks the index page curl gets
// through nginx.
void ExpectIndexPage(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Accepting(port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string answer =
      RunCommand("curl -s -i --max-time 10 http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("Content-Type: text/html"), std::string::npos) << answer;
  EXPECT_NE(answer.find("</html>"), std::string::npos) << answer;
}

// The real, effective, saved and file-system user ids of process `pid`
// (empty when it is gone).
std::vector<uid_t> UserIds(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::vector<uid_t> ids;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    for (uid_t id; fields >> id;) ids.push_back(id);
  }
  return ids;
}

pid_t PidFromFile(const std::string& path) {
  std::ifstream in(path);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "pid (command) state ppid ...": the command may hold spaces and parentheses.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// The engine and nginx's workers of the demo served from `runDir` run as
// www-data when the test runs as root, else as the test's own account:
// never as root.
void ExpectServedWithoutRoot(const std::string& runDir) {
  std::string served = runDir;
  std::ifstream staged(runDir + "/staged-at");
  std::getline(staged, served);
  uid_t expected = ::geteuid();
  if (expected == 0) {
    const passwd* account = ::getpwnam("www-data");
    ASSERT_NE(account, nullptr);
    expected = account->pw_uid;
  }
  std::vector<uid_t> all(4, expected);
  pid_t engine = PidFromFile(served + "/engine.pid");
  ASSERT_GT(engine, 0) << served;
  EXPECT_EQ(UserIds(engine), all) << "the engine, process " << engine;
  pid_t master = PidFromFile(served + "/nginx/nginx.pid");
  ASSERT_GT(master, 0) << served;
  std::vector<pid_t> workers = ChildrenOf(master);
  EXPECT_FALSE(workers.empty()) << "nginx " << master << " has no workers";
  for (pid_t worker : workers) EXPECT_EQ(UserIds(worker), all) << "nginx worker " << worker;
}

std::string MakeTempFolder(const char* pattern) {
  std::string folder = (fs::temp_directory_path() / pattern).string();
  if (::mkdtemp(folder.data()) == nullptr) return "";
  return folder;
}

// Serves the demo from `runDir` and checks the index page, an echoed query
// value and a large upload.
void ServeAndCheck(const std::string& runDir) {
  int port = FreeLocalPort();
  DemoServer server(runDir, "", port);
  ExpectIndexPage(port);
  ExpectServedWithoutRoot(runDir);
  std::string base = "curl -s -i --max-time 10 http://127.0.0.1:" + std::to_string(port);
  // The demo escapes what it echoes from the request.
  std::string echoed = RunCommand(base + "/variables.html?colour=%3Cscript%3Ex%3C/script%3E");
  EXPECT_NE(echoed.find("<b>&lt;script&gt;x&lt;/script&gt;</b>"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.find("<script>"), std::string::npos) << echoed;
  // nginx passes bodies as large as the engine takes (its own default is 1 MB).
  std::string upload = runDir + "/upload.bin";
  RunCommand("head -c 3000000 /dev/zero > " + upload);
  std::string posted = RunCommand(base + "/form.html --data-binary @" + upload +
                                  " -H 'Content-Type: application/octet-stream' -H 'Expect:'");
  EXPECT_EQ(posted.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << posted.substr(0, 200);
}

}  // namespace

TEST(NginxE2E, DemoIndexPageThroughNginxAndCurl) {
  std::string runDir = MakeTempFolder("vantix-nginx-XXXXXX");
  ASSERT_FALSE(runDir.empty());
  ServeAndCheck(runDir);
  fs::remove_all(runDir);
}

// A clone in a home only its owner may enter (as /root is): run folder and
// site inside a 0700 folder. As root the demo must still serve without
// running nginx's workers or the engine as root.
TEST(NginxE2E, DemoServesFromAPrivateFolder) {
  std::string home = MakeTempFolder("vantix-home-XXXXXX");
  ASSERT_FALSE(home.empty());
  fs::permissions(home, fs::perms::owner_all);
  fs::copy(kSourceDir + "/demo/site", home + "/site", fs::copy_options::recursive);
  {
    int port = FreeLocalPort();
    DemoServer server(home + "/run", home + "/site", port);
    ExpectIndexPage(port);
    ExpectServedWithoutRoot(home + "/run");
  }
  // The copy the demo served from, when it made one (run as root).
  std::ifstream staged(home + "/run/staged-at");
  std::string stage;
  if (std::getline(staged, stage) && stage.rfind("/var/lib/vantix-demo/", 0) == 0) {
    fs::remove_all(stage);
  }
  fs::remove_all(home);
}
