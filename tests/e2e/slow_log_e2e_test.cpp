// The slow-page log: a page held by a silent peer past SlowPageSeconds is
// written while it still runs (by the watch) and again when it ends, each
// time with the chain of tags it was inside, by template file and line.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "../support/local_server.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace {

std::string Escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)");
}

TEST(PageTimeLogE2E, APageWaitingOnASilentPeerIsLoggedWhileRunningAndWhenItEnds) {
  SilentPeer peer;
  EngineProcess folder;
  std::string site = folder.siteDir(), engineDir = folder.engineDir();
  WriteTestFile(engineDir + "/vantix.ini",
                WithEngineAccount("Preference\tValue\nRequestThreads\t4\nSlowPageSeconds\t1\n"));
  WriteTestFile(site + "/held.html",
                "HAS_VANTIX_TAGS\n<p>held</p>\n[tcpconnect host=127.0.0.1&port=" +
                    std::to_string(peer.port()) +
                    "&timeout=60]\n[tcpsend]hi\n[/tcpsend][/tcpconnect]\n");
  WriteTestFile(site + "/quick.html", "HAS_VANTIX_TAGS [date]");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  ASSERT_TRUE(SendFastCgi(socket, LocalPageRequest(site, "/quick.html", ""), 10000).completed);

  FastCgiRequest held = LocalPageRequest(site, "/held.html", "password=hunter2");
  std::string error;
  int heldFd = StartFastCgi(socket, held, &error);
  ASSERT_GE(heldFd, 0) << error;
  ASSERT_TRUE(peer.AwaitAsked());
  const std::string log = engineDir + "/vantix.slow";
  const std::string page = Escaped(site + "/held.html");
  // The tag chain, innermost first: TCPSEND on line 4 inside TCPCONNECT on line 3.
  const std::string chain = "\n  TCPSEND " + page + ":4\n  TCPCONNECT " + page + ":3\n\n";
  const struct {
    const char* state;
    const char* tagsHeading;
  } entries[] = {
      {"still running after", "tags now"},
      {"ended after", "tags at the limit"},
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.state);
    std::regex expected(
        R"(\[[^\]]+\] page )" + std::string(entry.state) +
        R"( [0-9.]+ s \(SlowPageSeconds 1\).*\nurl: /held\.html\?password=\*+\ntemplate: )" + page +
        "\n" + entry.tagsHeading + R"( \(innermost first\):)" + chain);
    if (entry.state == entries[1].state) {
      // The page ends only now: the first entry was written while it ran.
      peer.Release();
      FastCgiResult late = FinishFastCgi(heldFd, held, 20000);
      ASSERT_TRUE(late.completed) << late.error;
    }
    std::string text;
    for (int i = 0; i < 200 && !std::regex_search(text, expected); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      text = ReadTestFile(log);
    }
    EXPECT_TRUE(std::regex_search(text, expected)) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("quick.html"), std::string::npos) << text;
  }
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

}  // namespace
