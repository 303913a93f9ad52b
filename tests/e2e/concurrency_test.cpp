// Requests served beside each other: a client that stalls in the middle of
// its request holds up only the thread reading it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/local_server.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace {

FastCgiRequest PageRequest(const EngineProcess& engine, const std::string& page) {
  FastCgiRequest request;
  request.params = {{"REQUEST_METHOD", "POST"},
                    {"SCRIPT_FILENAME", engine.siteDir() + page},
                    {"REQUEST_URI", page},
                    {"DOCUMENT_ROOT", engine.siteDir()},
                    {"SERVER_SOFTWARE", "nginx/1.22.1"},
                    {"REMOTE_ADDR", "127.0.0.1"},
                    {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                    {"CONTENT_LENGTH", "3"}};
  request.stdinBytes = "a=1";
  return request;
}

void StartEngine(EngineProcess& engine, const std::string& threads) {
  std::ofstream(engine.engineDir() + "/vantix.ini")
      << WithEngineAccount("Preference\tValue\nRequestThreads\t" + threads + "\n");
  std::ofstream(engine.siteDir() + "/page.html") << "HAS_VANTIX_TAGS [a]";
  ASSERT_TRUE(engine.Start()) << engine.Error();
}

TEST(ConcurrencyE2E, AStalledClientDoesNotHoldUpOthers) {
  EngineProcess engine;
  StartEngine(engine, "4");
  // Announces a body that does not come yet: a thread waits on it.
  FastCgiRequest stalled = PageRequest(engine, "/page.html");
  stalled.params.back().second = "9";
  stalled.stdinBytes = "a=2";
  stalled.endStdin = false;
  std::string error;
  int fd = StartFastCgi(engine.socketPath(), stalled, &error);
  ASSERT_GE(fd, 0) << error;

  for (int i = 0; i < 3; ++i) {
    FastCgiResult other = SendFastCgi(engine.socketPath(), PageRequest(engine, "/page.html"), 5000);
    ASSERT_TRUE(other.completed) << other.error;
    EXPECT_TRUE(other.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS 1")) << other.stdoutBytes;
  }
  // The stalled client gives up sending: its page is answered with what came.
  FastCgiResult late = FinishFastCgi(fd, stalled, 5000);
  ASSERT_TRUE(late.completed) << late.error;
  EXPECT_TRUE(late.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS 2")) << late.stdoutBytes;
  std::string how;
  EXPECT_TRUE(engine.Running(&how)) << how;
}

// A page waiting on a peer that does not answer (a TCP call) holds up only
// its own thread: other requests are answered while it waits, and it is
// answered once the peer speaks.
TEST(ConcurrencyE2E, APageWaitingOnASilentPeerDoesNotHoldUpOthers) {
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false, release = false;
  LocalServer peer([&](ServerPeer& client) {
    std::string question = client.ReceiveUntil("\n");
    std::unique_lock<std::mutex> lock(mutex);
    asked = true;
    changed.notify_all();
    // Bounded, so that a failed test cannot leave the server waiting.
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    client.Send("late:" + question);
  });
  EngineProcess engine;
  std::ofstream(engine.siteDir() + "/slow.html")
      << "HAS_VANTIX_TAGS [tcpconnect host=127.0.0.1&port=" << peer.port()
      << "&timeout=60][tcpsend]hi\n[/tcpsend][/tcpconnect]";
  StartEngine(engine, "4");
  FastCgiRequest slow = PageRequest(engine, "/slow.html");
  std::string error;
  int fd = StartFastCgi(engine.socketPath(), slow, &error);
  ASSERT_GE(fd, 0) << error;
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return asked; }));
  }
  // The slow page now waits for its answer.
  for (int i = 0; i < 5; ++i) {
    FastCgiResult other =
        SendFastCgi(engine.socketPath(), PageRequest(engine, "/page.html"), 10000);
    ASSERT_TRUE(other.completed) << other.error;
    EXPECT_TRUE(other.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS 1")) << other.stdoutBytes;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  FastCgiResult late = FinishFastCgi(fd, slow, 20000);
  ASSERT_TRUE(late.completed) << late.error;
  EXPECT_TRUE(late.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS late:hi\n")) << late.stdoutBytes;
}

// Connections the web server keeps open between requests hold no thread
// against a new connection: with every thread's kept connection idle, a new
// client is still answered, and a kept connection still serves its next request.
TEST(ConcurrencyE2E, IdleKeptConnectionsDoNotHoldUpNewOnes) {
  EngineProcess engine;
  StartEngine(engine, "2");
  FastCgiRequest kept = PageRequest(engine, "/page.html");
  kept.keepConnection = true;
  std::vector<int> connections;
  for (int i = 0; i < 2; ++i) {
    std::string error;
    int fd = StartFastCgi(engine.socketPath(), kept, &error);
    ASSERT_GE(fd, 0) << error;
    connections.push_back(fd);
    FastCgiResult answer = ReadFastCgiAnswer(fd, 5000);
    ASSERT_TRUE(answer.completed) << answer.error;
  }
  // Both threads now wait on an idle kept connection.
  for (int i = 0; i < 3; ++i) {
    FastCgiResult other = SendFastCgi(engine.socketPath(), PageRequest(engine, "/page.html"), 5000);
    ASSERT_TRUE(other.completed) << other.error;
    EXPECT_TRUE(other.stdoutBytes.ends_with("\r\n\r\nHAS_VANTIX_TAGS 1")) << other.stdoutBytes;
  }
  for (int fd : connections) ::close(fd);
  // A connection kept open serves one request after another.
  std::string error;
  int fd = StartFastCgi(engine.socketPath(), kept, &error);
  ASSERT_GE(fd, 0) << error;
  ASSERT_TRUE(ReadFastCgiAnswer(fd, 5000).completed);
  ASSERT_TRUE(SendRequestOn(fd, kept, &error)) << error;
  FastCgiResult second = FinishFastCgi(fd, kept, 5000);
  ASSERT_TRUE(second.completed) << second.error;
  EXPECT_TRUE(second.stdoutBytes.ends_with("HAS_VANTIX_TAGS 1")) << second.stdoutBytes;
}

// Several clients at once over a mix of plain and interpreted pages: every
// answer complete and exact, the engine still serving. (The thread-sanitizer
// pass runs this against a sanitized engine.)
TEST(ConcurrencyE2E, ManyClientsAtOnce) {
  EngineProcess engine;
  std::ofstream(engine.siteDir() + "/plain.html") << "<p>plain</p>";
  std::ofstream(engine.siteDir() + "/vars.html")
      << "HAS_VANTIX_TAGS [text]x=[a][/text][math][x]*2[/math] [loop start=1&end=3][x][/loop]";
  StartEngine(engine, "4");
  constexpr int kClients = 8, kRequests = 40;
  std::vector<std::thread> clients;
  std::atomic<int> failures{0};
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kRequests; ++i) {
        bool plain = (c + i) % 2 == 0;
        FastCgiRequest request = PageRequest(engine, plain ? "/plain.html" : "/vars.html");
        std::string value = std::to_string(c * 1000 + i);
        request.stdinBytes = "a=" + value;
        request.params.back().second = std::to_string(request.stdinBytes.size());
        FastCgiResult answer = SendFastCgi(engine.socketPath(), request, 10000);
        std::string expected = plain ? "\r\n\r\n<p>plain</p>"
                                     : "\r\n\r\nHAS_VANTIX_TAGS " +
                                           std::to_string(2 * (c * 1000 + i)) + " " + value +
                                           value + value;
        bool ok = answer.completed && answer.stdoutBytes.ends_with(expected);
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::string how;
  EXPECT_TRUE(engine.Running(&how)) << how;
}

// With one thread the engine serves one request after another, and a stop
// signal still ends it cleanly.
TEST(ConcurrencyE2E, OneThreadServesInTurn) {
  EngineProcess engine;
  StartEngine(engine, "1");
  for (int i = 0; i < 3; ++i) {
    FastCgiResult answer =
        SendFastCgi(engine.socketPath(), PageRequest(engine, "/page.html"), 5000);
    ASSERT_TRUE(answer.completed) << answer.error;
  }
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

}  // namespace
