// The slow-page log: a page held by a silent peer past SlowPageSeconds is
// written while it still runs (by the watch) and again when it ends, each
// time with the chain of tags it was inside, by template file and line.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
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

FastCgiRequest PageRequest(const std::string& siteDir, const std::string& page,
                           const std::string& query) {
  FastCgiRequest request;
  request.params = {{"REQUEST_METHOD", "GET"},
                    {"SCRIPT_FILENAME", siteDir + page},
                    {"QUERY_STRING", query},
                    {"REQUEST_URI", page + (query.empty() ? "" : "?" + query)},
                    {"DOCUMENT_ROOT", siteDir},
                    {"REMOTE_ADDR", "127.0.0.1"}};
  return request;
}

std::string Escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)");
}

TEST(PageTimeLogE2E, APageWaitingOnASilentPeerIsLoggedWhileRunningAndWhenItEnds) {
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
        WithEngineAccount("Preference\tValue\nRequestThreads\t4\nSlowPageSeconds\t1\n"));
  Write(site + "/held.html", "HAS_VANTIX_TAGS\n<p>held</p>\n[tcpconnect host=127.0.0.1&port=" +
                                 std::to_string(peer.port()) +
                                 "&timeout=60]\n[tcpsend]hi\n[/tcpsend][/tcpconnect]\n");
  Write(site + "/quick.html", "HAS_VANTIX_TAGS [date]");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  ASSERT_TRUE(SendFastCgi(socket, PageRequest(site, "/quick.html", ""), 10000).completed);

  FastCgiRequest held = PageRequest(site, "/held.html", "password=hunter2");
  std::string error;
  int heldFd = StartFastCgi(socket, held, &error);
  ASSERT_GE(heldFd, 0) << error;
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return asked; }));
  }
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
    std::regex expected(R"(\[[^\]]+\] page )" + std::string(entry.state) +
                        R"( [0-9.]+ s \(SlowPageSeconds 1\).*\nurl: /held\.html\?password=\*+\ntemplate: )" +
                        page + "\n" + entry.tagsHeading + R"( \(innermost first\):)" + chain);
    if (entry.state == entries[1].state) {
      // The page ends only now: the first entry was written while it ran.
      {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
      }
      changed.notify_all();
      FastCgiResult late = FinishFastCgi(heldFd, held, 20000);
      ASSERT_TRUE(late.completed) << late.error;
    }
    std::string text;
    for (int i = 0; i < 200 && !std::regex_search(text, expected); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      text = Read(log);
    }
    EXPECT_TRUE(std::regex_search(text, expected)) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("quick.html"), std::string::npos) << text;
  }
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

}  // namespace
