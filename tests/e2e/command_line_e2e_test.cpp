// The engine's command line: the configuration check, its own listening
// socket (TCP and UNIX) and the options' errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace {

// A folder with one sandbox, its preferences and a triggers table passes the check: exit code 0
// and the words "configuration is good" in the output.
TEST(CommandLineE2E, CheckPassesOnAGoodFolder) {
  EngineProcess folder;  // the installation files and a preferences file
  // The shop row has a path prefix and a folder under SandBoxes/shop, where its preferences file
  // goes; the ghost case below fails for lacking exactly that folder.
  WriteTestFile(folder.engineDir() + "/VNTX_Sandbox.db",
                "Name\tPrefix\tEMAILER\nshop\t/shop/\t1\n");
  WriteTestFile(folder.engineDir() + "/SandBoxes/shop/SandBoxPrefs",
                "Preference\tValue\nMaxFound\t50\n");
  // An enabled TIME trigger with a six-field schedule and an ExecuteURL; a row without a URL fails
  // the check, as the triggers case below shows.
  WriteTestFile(folder.engineDir() + "/Triggers.db",
                "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\n"
                "T\tTIME\t* * * 3 0 0\t\thttp://127.0.0.1/x.html\tok\n");
  CommandOutcome outcome = RunEngineCommand(folder.engineDir(), {"--check"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("configuration is good"), std::string::npos) << outcome.output;
}

// Each broken folder is named by file and line, and fails the check.
TEST(CommandLineE2E, CheckNamesEveryProblemByFileAndLine) {
  // Each case gives the files to write, as engine-relative paths with their text, and the
  // substrings the check's report must contain.
  struct Broken {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // engine-relative path, text
    std::vector<std::string> expected;                       // lines of the report
  };
  const std::string prefsHead = "Preference\tValue\n";
  const std::vector<Broken> cases = {
      {"a number preference holding text, and a key set twice",
       {{"vantix.ini",
         WithEngineAccount(prefsHead + "MaxFound\tlots\nDebugLevel\t1\nmaxfound\t3\n")}},
       {"vantix.ini:2: MaxFound must be a number",
        "vantix.ini:4: maxfound is set again (line 2 wins"}},
      {"a row without a tab",
       {{"vantix.ini", WithEngineAccount(prefsHead + "CacheTemplates\n")}},
       {"vantix.ini:2: no tab between"}},
      {"a missing engine account",
       {{"vantix.ini", prefsHead + "UnixUser\tno-such-account-here\n"}},
       {"vantix.ini:2: UnixUser: no account \"no-such-account-here\""}},
      {"a mail folder that does not exist",
       {{"vantix.ini", WithEngineAccount(prefsHead + "EMailFolder\t/nonexistent/mail/queue\n")}},
       {"vantix.ini:2: mail folder /nonexistent/mail/queue/ is not a folder"}},
      {"an ODBC library that does not load",
       {{"vantix.ini", WithEngineAccount(prefsHead + "SQLLibraryPath\t/nonexistent/libodbc.so\n")}},
       {"vantix.ini:2: SQLLibraryPath:"}},
      {"sandbox rows: a path name, no prefix, no folder, and a broken sandbox preference",
       {{"VNTX_Sandbox.db", "Name\tPrefix\n../up\t/up/\nbare\t\nghost\t/ghost/\nshop\t/shop/\n"},
        {"SandBoxes/shop/SandBoxPrefs", "Preference\tValue\nMaxAppends\tmany\n"},
        {"SandBoxes/shop/Triggers.db",
         "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\nT\tTIME\tnightly\t\thttp://x/\n"}},
       {"VNTX_Sandbox.db:2: \"../up\" is not one plain folder name",
        "VNTX_Sandbox.db:3: sandbox \"bare\" has no path prefix",
        "VNTX_Sandbox.db:4: sandbox ghost: no folder SandBoxes/ghost/",
        "SandBoxes/shop/SandBoxPrefs:2: MaxAppends must be a number",
        "SandBoxes/shop/Triggers.db:2: malformed schedule \"nightly\""}},
      {"an error messages table without its fields, and a triggers table with a bad row",
       {{"ErrorMessages.db", "Key\tText\nX\ty\n"},
        {"Triggers.db",
         "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\n"
         "T\tTIME\t* * * 3 0 0\t\t\nF\tTIME\tbroken\t\t\nT\tMAIL\t* * * * * *\t\thttp://x/\n"}},
       {"ErrorMessages.db:1: the first line must name the fields Name and Message",
        "Triggers.db:2: no ExecuteURL", "Triggers.db:4: unknown trigger kind \"MAIL\""}},
  };
  // Each case gets a fresh folder, so one case's files never affect another's report.
  for (const Broken& broken : cases) {
    SCOPED_TRACE(broken.what);
    EngineProcess folder;
    for (const auto& [path, text] : broken.files)
      WriteTestFile(folder.engineDir() + "/" + path, text);
    CommandOutcome outcome = RunEngineCommand(folder.engineDir(), {"--check"});
    // A failed check exits with 1, apart from the 2 that the option errors in the next test give.
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    for (const std::string& line : broken.expected)
      EXPECT_NE(outcome.output.find(line), std::string::npos) << "missing: " << line << "\n"
                                                              << outcome.output;
    // A switched-off row is not checked.
    EXPECT_EQ(outcome.output.find("\"broken\""), std::string::npos) << outcome.output;
    // The problems are all there is: one line each, and the summary.
    size_t lines = 0;
    // Count newlines. For the sandbox case that is five problem lines and one summary, so 6; in
    // the last case row 3 (F) is skipped, giving 3 problems plus the summary, so 4.
    for (char c : outcome.output) lines += c == '\n';
    EXPECT_EQ(lines, broken.expected.size() + 1) << outcome.output;
  }
}

// Exit code 0 for --version and --help, 2 for options that cannot be parsed, and 1 for well-formed
// values that still fail.
TEST(CommandLineE2E, OptionsAreCheckedBeforeAnythingStarts) {
  EngineProcess folder;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--version"}, 0, "vantix "},
      {{"--help"}, 0, "--listen ADDRESS"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--listen"}, 2, "--listen needs a value"},
      {{"--listen", "127.0.0.1:1", "--socket-mode", "0660"},
       2,
       "apply to --listen unix:/PATH only"},
      {{"--listen", "unix:/tmp/x.sock", "--socket-mode", "rw"}, 2, "octal"},
      {{"--listen", "localhost:9000"}, 1, "--listen localhost:9000"},
      {{"--workdir", "/nonexistent/folder", "--check"}, 1, "--workdir /nonexistent/folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Every case runs in the same folder and must stop at its option without serving.
    CommandOutcome outcome = RunEngineCommand(folder.engineDir(), c.args);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
  }
}

// The engine starts with "/" as its working directory, so only --workdir can lead it to its files.
TEST(CommandLineE2E, ListensOnAUnixSocketWithItsModeAndServesAPage) {
  EngineProcess folder;
  WriteTestFile(folder.siteDir() + "/page.html", "HAS_VANTIX_TAGS [math]6*7[/math]");
  std::string socket = folder.root() + "/own.sock";
  // --workdir from elsewhere: the engine finds its folder by the option.
  ServingEngine engine("/", {"--workdir", folder.engineDir(), "--listen", "unix:" + socket,
                             "--socket-mode", "0600"});
  // Wait up to 10000 ms for the socket file to appear before inspecting it.
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  struct stat info;
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits, dropping the file-type bits of the socket.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  FastCgiResult answer =
      SendFastCgi(socket, LocalPageRequest(folder.siteDir(), "/page.html"), 10000);
  ASSERT_TRUE(answer.completed) << answer.error;
  // The header block ends with a blank line and the body follows it: [math]6*7[/math] is replaced
  // by 42.
  EXPECT_TRUE(answer.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS 42")) << answer.stdoutBytes;
  // Stop describes how the engine ended; a clean stop is exit status 0.
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

TEST(CommandLineE2E, ListensOnTcpAndServesAPage) {
  EngineProcess folder;
  WriteTestFile(folder.siteDir() + "/page.html", "HAS_VANTIX_TAGS [math]6*7[/math]");
  // The same page is served over IPv4 and IPv6 loopback, each on a fresh engine and port.
  for (std::string host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    int port = FreeTcpPort();
    ASSERT_GT(port, 0);
    // An IPv6 literal is bracketed so the port's colon stays apart, giving for example
    // "[::1]:PORT".
    std::string address = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    ServingEngine engine(folder.engineDir(), {"--listen", address + ":" + std::to_string(port)});
    int fd = ConnectTcp(host, port, 10000);
    // Only the IPv6 connect may be skipped; a failed IPv4 connect fails the assertion below.
    if (fd < 0 && host == "::1") GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_GE(fd, 0);
    FastCgiRequest request = LocalPageRequest(folder.siteDir(), "/page.html");
    std::string error;
    // The request and its answer travel on the descriptor already connected, not on a new
    // connection.
    ASSERT_TRUE(SendRequestOn(fd, request, &error)) << error;
    FastCgiResult answer = FinishFastCgi(fd, request, 10000);
    ASSERT_TRUE(answer.completed) << answer.error;
    EXPECT_TRUE(answer.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS 42")) << answer.stdoutBytes;
    EXPECT_EQ(engine.Stop(), "exited with status 0");
  }
}

// The socket a service manager passes (LISTEN_FDS, LISTEN_PID) is served
// without --listen and without anything on descriptor 0.
TEST(CommandLineE2E, ServesTheSocketAServiceManagerPasses) {
  const char* activate = "/usr/bin/systemd-socket-activate";
  // Skip where the activator is not installed or not executable.
  if (::access(activate, X_OK) != 0) GTEST_SKIP() << "no " << activate;
  EngineProcess folder;
  WriteTestFile(folder.siteDir() + "/page.html", "HAS_VANTIX_TAGS [math]6*7[/math]");
  std::string socket = folder.root() + "/activated.sock";
  pid_t pid = ::fork();
  if (pid == 0) {
    // In the child, exit code 126 marks a failed chdir and 127 a failed exec, so the parent can
    // tell them apart.
    if (::chdir(folder.engineDir().c_str()) != 0) ::_exit(126);
    // The activator wants its socket at descriptor 3: 0 to 2 taken, nothing above.
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::close_range(3, ~0U, 0);
    ::execl(activate, activate, "-l", socket.c_str(), VANTIX_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // From here on, only the parent runs.
  ASSERT_GT(pid, 0);
  // The first connection makes the activator start the engine on the socket.
  bool listening = WaitForUnixSocket(socket, 10000);
  // The first connection makes the activator start the engine; this request is the one that engine
  // must answer.
  FastCgiResult answer =
      SendFastCgi(socket, LocalPageRequest(folder.siteDir(), "/page.html"), 10000);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The assertions wait until after kill and waitpid, so a failure cannot return early and leave
  // the forked process running.
  ASSERT_TRUE(listening);
  ASSERT_TRUE(answer.completed) << answer.error;
  EXPECT_TRUE(answer.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS 42")) << answer.stdoutBytes;
  // The status belongs to the forked process that waitpid reaped, and must be a normal exit with
  // 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeExit(status);
}

// A service manager learns from the engine when it serves and when it stops,
// on the datagram socket it names in NOTIFY_SOCKET.
TEST(CommandLineE2E, TellsTheServiceManagerWhenReadyAndWhenStopping) {
  EngineProcess folder;
  WriteTestFile(folder.siteDir() + "/page.html", "HAS_VANTIX_TAGS ok");
  std::string notify = folder.root() + "/notify.sock", socket = folder.root() + "/own.sock";
  // The test's own datagram socket stands for the service manager. SOCK_CLOEXEC keeps it from
  // being inherited across exec.
  int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(manager, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf truncates a path longer than sun_path instead of overflowing it.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", notify.c_str());
  ASSERT_EQ(::bind(manager, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Waits up to 10 s for one datagram. On a timeout or a failed recv it returns a marker string,
  // so the expectation prints what happened.
  auto next = [&] {
    pollfd wait{manager, POLLIN, 0};
    if (::poll(&wait, 1, 10000) != 1) return std::string("(nothing in 10 s)");
    char datagram[512];
    ssize_t got = ::recv(manager, datagram, sizeof datagram, 0);
    return got < 0 ? std::string("(recv failed)") : std::string(datagram, got);
  };
  ::setenv("NOTIFY_SOCKET", notify.c_str(), 1);
  // NOTIFY_SOCKET is set just before this engine starts and removed just after, so the test's
  // environment is restored.
  ServingEngine engine(folder.engineDir(), {"--listen", "unix:" + socket});
  ::unsetenv("NOTIFY_SOCKET");
  // The first datagram must announce readiness.
  std::string ready = next();
  EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
  // MAINPID must name the engine's own process id.
  EXPECT_NE(ready.find("MAINPID=" + std::to_string(engine.pid())), std::string::npos) << ready;
  // Ready means serving: the socket answers at once.
  FastCgiResult answer =
      SendFastCgi(socket, LocalPageRequest(folder.siteDir(), "/page.html"), 10000);
  // Readiness is sent only once the socket already serves.
  EXPECT_TRUE(answer.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS ok")) << answer.stdoutBytes;
  engine.Signal(SIGTERM);
  // SIGTERM must yield exactly one further datagram, STOPPING=1, before the engine exits with
  // status 0.
  EXPECT_EQ(next(), "STOPPING=1");
  EXPECT_EQ(engine.Stop(), "exited with status 0");
  ::close(manager);
}

}  // namespace
