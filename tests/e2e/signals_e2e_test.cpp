// The signals an administrator sends a running engine: SIGHUP re-reads the
// configuration while pages are served, SIGUSR1 lets moved log files be
// written anew.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "../support/local_server.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

FastCgiRequest PageRequest(const std::string& siteDir, const std::string& page) {
  FastCgiRequest request;
  request.params = {{"REQUEST_METHOD", "GET"},
                    {"SCRIPT_FILENAME", siteDir + page},
                    {"REQUEST_URI", page},
                    {"DOCUMENT_ROOT", siteDir},
                    {"REMOTE_ADDR", "127.0.0.1"}};
  return request;
}

// The page's body, or the failure.
std::string Body(const std::string& socket, const std::string& siteDir, const std::string& page) {
  FastCgiResult answer = SendFastCgi(socket, PageRequest(siteDir, page), 10000);
  if (!answer.completed) return "FAILED: " + answer.error;
  size_t end = answer.stdoutBytes.find("\r\n\r\n");
  return end == std::string::npos ? answer.stdoutBytes : answer.stdoutBytes.substr(end + 4);
}

// Waits until `page` answers `expected` (a signal is handled on its own thread).
bool Eventually(const std::string& socket, const std::string& siteDir, const std::string& page,
                const std::string& expected, std::string* last) {
  for (int i = 0; i < 200; ++i) {
    *last = Body(socket, siteDir, page);
    if (*last == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(SignalsE2E, HangupReloadsPreferencesAndSandboxesWithoutLosingARequest) {
  // A page held open by a peer that answers only when the test says so.
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false, release = false;
  LocalServer peer([&](ServerPeer& client) {
    client.ReceiveUntil("\n");
    std::unique_lock<std::mutex> lock(mutex);
    asked = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    client.Send("late");
  });
  EngineProcess folder;
  std::string site = folder.siteDir(), engineDir = folder.engineDir();
  Write(engineDir + "/vantix.ini",
        WithEngineAccount("Preference\tValue\nRequestThreads\t4\nDateFormat\tbefore\n"));
  Write(site + "/date.html", "HAS_VANTIX_TAGS [date]");
  Write(site + "/shop/date.html", "HAS_VANTIX_TAGS [date]");
  Write(site + "/held.html", "HAS_VANTIX_TAGS [tcpconnect host=127.0.0.1&port=" +
                                 std::to_string(peer.port()) +
                                 "&timeout=60][tcpsend]hi\n[/tcpsend][/tcpconnect]");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  ASSERT_EQ(Body(socket, site, "/date.html"), "HAS_VANTIX_TAGS before");
  ASSERT_EQ(Body(socket, site, "/shop/date.html"), "HAS_VANTIX_TAGS before");

  FastCgiRequest held = PageRequest(site, "/held.html");
  std::string error;
  int heldFd = StartFastCgi(socket, held, &error);
  ASSERT_GE(heldFd, 0) << error;
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return asked; }));
  }
  // Pages keep coming from another client while the engine reloads.
  std::atomic<bool> done{false};
  std::atomic<int> sent{0}, failed{0};
  std::thread traffic([&] {
    while (!done.load()) {
      std::string body = Body(socket, site, "/date.html");
      ++sent;
      if (body != "HAS_VANTIX_TAGS before" && body != "HAS_VANTIX_TAGS after") ++failed;
    }
  });
  // A new preference, a sandbox registered for /shop/ with its own, and a
  // template changed on disk.
  Write(engineDir + "/vantix.ini",
        WithEngineAccount("Preference\tValue\nRequestThreads\t4\nDateFormat\tafter\n"));
  Write(engineDir + "/VNTX_Sandbox.db", "Name\tPrefix\tTRIGGERS\nshop\t" + site + "/shop/\t1\n");
  Write(engineDir + "/SandBoxes/shop/SandBoxPrefs", "Preference\tValue\nDateFormat\tsandboxed\n");
  for (int i = 0; i < 3; ++i) {
    engine.Signal(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string last;
  EXPECT_TRUE(Eventually(socket, site, "/date.html", "HAS_VANTIX_TAGS after", &last)) << last;
  EXPECT_TRUE(Eventually(socket, site, "/shop/date.html", "HAS_VANTIX_TAGS sandboxed", &last)) << last;
  done.store(true);
  traffic.join();
  EXPECT_GT(sent.load(), 0);
  EXPECT_EQ(failed.load(), 0);

  // The held page was not dropped by the reloads.
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  FastCgiResult late = FinishFastCgi(heldFd, held, 20000);
  ASSERT_TRUE(late.completed) << late.error;
  EXPECT_TRUE(late.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS late")) << late.stdoutBytes;

  // The sandbox removed again: its pages fall back to the engine's preferences.
  Write(engineDir + "/VNTX_Sandbox.db", "Name\tPrefix\n");
  engine.Signal(SIGHUP);
  EXPECT_TRUE(Eventually(socket, site, "/shop/date.html", "HAS_VANTIX_TAGS after", &last)) << last;
  EXPECT_TRUE(engine.Running());
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

TEST(SignalsE2E, User1LetsMovedLogFilesBeWrittenAnew) {
  EngineProcess folder;
  std::string site = folder.siteDir(), engineDir = folder.engineDir();
  Write(engineDir + "/vantix.ini", WithEngineAccount("Preference\tValue\nDebugLevel\t1\n"));
  Write(site + "/page.html", "HAS_VANTIX_TAGS page");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  ASSERT_EQ(Body(socket, site, "/page.html"), "HAS_VANTIX_TAGS page");
  std::string log = engineDir + "/vantix.debug";
  ASSERT_TRUE(fs::exists(log));
  fs::rename(log, log + ".1");
  std::string rotated = Read(log + ".1");
  engine.Signal(SIGUSR1);
  ASSERT_EQ(Body(socket, site, "/page.html"), "HAS_VANTIX_TAGS page");
  EXPECT_NE(Read(log).find("page.html"), std::string::npos) << Read(log);
  EXPECT_EQ(Read(log + ".1"), rotated);
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

}  // namespace
