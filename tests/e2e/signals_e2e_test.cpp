// The signals an administrator sends a running engine: SIGHUP re-reads the
// configuration while pages are served, SIGUSR1 lets moved log files be
// written anew.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/local_server.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace fs = std::filesystem;

namespace {

// The page's body, or the failure.
std::string Body(const std::string& socket, const std::string& siteDir, const std::string& page) {
  FastCgiResult answer = SendFastCgi(socket, LocalPageRequest(siteDir, page), 10000);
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
  SilentPeer peer;
  EngineProcess folder;
  std::string site = folder.siteDir(), engineDir = folder.engineDir();
  WriteTestFile(engineDir + "/vantix.ini",
                WithEngineAccount("Preference\tValue\nRequestThreads\t4\nDateFormat\tbefore\n"));
  WriteTestFile(site + "/date.html", "HAS_VANTIX_TAGS [date]");
  WriteTestFile(site + "/shop/date.html", "HAS_VANTIX_TAGS [date]");
  WriteTestFile(site + "/held.html",
                "HAS_VANTIX_TAGS [date] [tcpconnect host=127.0.0.1&port=" +
                    std::to_string(peer.port()) +
                    "&timeout=60][tcpsend]hi\n[/tcpsend][/tcpconnect] [date]");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  ASSERT_EQ(Body(socket, site, "/date.html"), "HAS_VANTIX_TAGS before");
  ASSERT_EQ(Body(socket, site, "/shop/date.html"), "HAS_VANTIX_TAGS before");

  FastCgiRequest held = LocalPageRequest(site, "/held.html");
  std::string error;
  int heldFd = StartFastCgi(socket, held, &error);
  ASSERT_GE(heldFd, 0) << error;
  ASSERT_TRUE(peer.AwaitAsked());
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
  WriteTestFile(engineDir + "/vantix.ini",
                WithEngineAccount("Preference\tValue\nRequestThreads\t4\nDateFormat\tafter\n"));
  WriteTestFile(engineDir + "/VNTX_Sandbox.db",
                "Name\tPrefix\tTRIGGERS\nshop\t" + site + "/shop/\t1\n");
  WriteTestFile(engineDir + "/SandBoxes/shop/SandBoxPrefs",
                "Preference\tValue\nDateFormat\tsandboxed\n");
  for (int i = 0; i < 3; ++i) {
    engine.Signal(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string last;
  EXPECT_TRUE(Eventually(socket, site, "/date.html", "HAS_VANTIX_TAGS after", &last)) << last;
  EXPECT_TRUE(Eventually(socket, site, "/shop/date.html", "HAS_VANTIX_TAGS sandboxed", &last))
      << last;
  done.store(true);
  traffic.join();
  EXPECT_GT(sent.load(), 0);
  EXPECT_EQ(failed.load(), 0);

  // The held page was not dropped by the reloads, and read the preferences it
  // started with to its end.
  peer.Release();
  FastCgiResult late = FinishFastCgi(heldFd, held, 20000);
  ASSERT_TRUE(late.completed) << late.error;
  EXPECT_TRUE(late.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS before late before"))
      << late.stdoutBytes;

  // The sandbox removed again: its pages fall back to the engine's preferences.
  WriteTestFile(engineDir + "/VNTX_Sandbox.db", "Name\tPrefix\n");
  engine.Signal(SIGHUP);
  EXPECT_TRUE(Eventually(socket, site, "/shop/date.html", "HAS_VANTIX_TAGS after", &last)) << last;
  EXPECT_TRUE(engine.Running());
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

TEST(SignalsE2E, User1LetsMovedLogFilesBeWrittenAnew) {
  EngineProcess folder;
  std::string site = folder.siteDir(), engineDir = folder.engineDir();
  WriteTestFile(engineDir + "/vantix.ini", WithEngineAccount("Preference\tValue\nDebugLevel\t1\n"));
  WriteTestFile(site + "/page.html", "HAS_VANTIX_TAGS page");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  ASSERT_EQ(Body(socket, site, "/page.html"), "HAS_VANTIX_TAGS page");
  std::string log = engineDir + "/vantix.debug";
  ASSERT_TRUE(fs::exists(log));
  fs::rename(log, log + ".1");
  std::string rotated = ReadTestFile(log + ".1");
  engine.Signal(SIGUSR1);
  ASSERT_EQ(Body(socket, site, "/page.html"), "HAS_VANTIX_TAGS page");
  EXPECT_NE(ReadTestFile(log).find("page.html"), std::string::npos) << ReadTestFile(log);
  EXPECT_EQ(ReadTestFile(log + ".1"), rotated);
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

}  // namespace

namespace {

// A spawned template that outlives the stop makes the engine end without
// destroying its objects; the tables pages changed are written all the same.
TEST(ShutdownSlow, TablesAreWrittenWhenSpawnedTemplatesOutliveTheStop) {
  EngineProcess folder;
  std::string site = folder.siteDir(), engineDir = folder.engineDir();
  WriteTestFile(site + "/guests.db", "name\r");
  WriteTestFile(site + "/add.html",
                "HAS_VANTIX_TAGS [append db=guests.db]name=Ann[/append]"
                "[spawn][waitforfile file=never.txt&timeout=60]x[/waitforfile][/spawn]added");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  ASSERT_EQ(Body(socket, site, "/add.html"), "HAS_VANTIX_TAGS added");
  ASSERT_EQ(ReadTestFile(site + "/guests.db"), "name\r");  // kept in the cache so far
  EXPECT_EQ(engine.Stop(), "exited with status 0");
  EXPECT_EQ(ReadTestFile(site + "/guests.db"), "name\rAnn\r");
}

}  // namespace
