#include "net/tcp_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "../support/local_server.h"
#include "net/answer_reader.h"

namespace {

using namespace std::chrono_literals;

std::string Read(TcpConnection& c, AnswerOptions options, AnswerEnd* how = nullptr) {
  std::string out;
  AnswerEnd end = ReadAnswer(c, options, [&](const char* d, std::size_t n) { out.append(d, n); });
  if (how) *how = end;
  return out;
}

// Sends each piece once the client has read the one before, so that each
// arrives in a read of its own.
LocalServer::Handler SendPieces(std::vector<std::string> pieces, bool waitForClose = false) {
  return [pieces, waitForClose](ServerPeer& peer) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0 && !peer.AwaitRead()) ADD_FAILURE() << "piece " << i - 1 << " was not read";
      peer.Send(pieces[i]);
    }
    if (waitForClose) peer.ReceiveUntil("never");
  };
}

class ScopedCertFile {
 public:
  explicit ScopedCertFile(const std::string& path) { setenv("SSL_CERT_FILE", path.c_str(), 1); }
  ~ScopedCertFile() { unsetenv("SSL_CERT_FILE"); }
};

// Answers sent in pieces, each reaching the client in a read of its own, and
// read until the end the options set: the close, the header skipped across
// reads, the limit, or a silent server's time-out (keeping what arrived).
TEST(TcpConnection, AnswersAcrossReadsEndAsTheirOptionsSay) {
  const std::size_t kNoLimit = AnswerOptions().limit;
  const struct {
    std::vector<std::string> pieces;
    bool waitForClose;  // the server then stays silent
    bool skipHeader;
    std::size_t limit;
    std::string answer;
    AnswerEnd end;
  } cases[] = {
      {{std::string("ab\0", 3), "c", std::string(70000, 'x')},
       false,
       false,
       kNoLimit,
       std::string("ab\0c", 4) + std::string(70000, 'x'),
       AnswerEnd::Closed},
      {{"HTTP/1.0 200 OK\r\nA: \r", "\n\r", "\nbody\r\n\r\nmore"},
       false,
       true,
       kNoLimit,
       "body\r\n\r\nmore",
       AnswerEnd::Closed},
      {{std::string(1000, 'y')}, false, false, 100, std::string(100, 'y'), AnswerEnd::Limit},
      {{"partial"}, true, false, kNoLimit, "partial", AnswerEnd::Failed},
  };
  for (const auto& c : cases) {
    LocalServer server(SendPieces(c.pieces, c.waitForClose));
    AnswerOptions options;
    options.skipHeader = c.skipHeader;
    options.limit = c.limit;
    TcpConnection connection;
    TcpOptions timing;
    if (c.waitForClose) timing.timeoutMs = 200;  // the silent server's answer ends with it
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port(), timing));
    auto start = std::chrono::steady_clock::now();
    AnswerEnd how;
    EXPECT_EQ(Read(connection, options, &how), c.answer) << c.pieces[0].substr(0, 20);
    EXPECT_EQ(how, c.end) << c.pieces[0].substr(0, 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }
}

TEST(TcpConnection, MarkerAcrossReadsKeepsTheRestForTheNextAnswer) {
  LocalServer server(SendPieces({"hel", "lo EN", std::string("D\0tail", 6)}, true));
  TcpConnection c;
  ASSERT_TRUE(c.Connect("localhost", server.port(), {}));
  AnswerOptions options;
  options.end = "END";
  options.endExact = true;
  AnswerEnd how;
  EXPECT_EQ(Read(c, options, &how), "hello END");
  EXPECT_EQ(how, AnswerEnd::Marker);
  options.end = "tail";
  EXPECT_EQ(Read(c, options, &how), std::string("\0tail", 5));
  EXPECT_EQ(how, AnswerEnd::Marker);
}

// A server that closes at once: the answer is empty and ends with the close;
// sent to first, the closed side may also answer with a reset.
TEST(TcpConnection, EarlyClose) {
  LocalServer closing([](ServerPeer&) {});
  TcpConnection c;
  AnswerEnd how;
  ASSERT_TRUE(c.Connect("127.0.0.1", closing.port(), {}));
  EXPECT_EQ(Read(c, {}, &how), "");
  EXPECT_EQ(how, AnswerEnd::Closed);
  ASSERT_TRUE(c.Connect("127.0.0.1", closing.port(), {}));
  c.SendAll("hi", 2);  // may already fail: the server is closing
  EXPECT_EQ(Read(c, {}, &how), "");
  EXPECT_TRUE(how == AnswerEnd::Closed || how == AnswerEnd::Failed) << static_cast<int>(how);
}

TEST(TcpConnection, RefusesBadHostsAndPortsByName) {
  struct Case {
    std::string host;
    long port;
    TcpError error;
  } cases[] = {
      {"127.0.0.1", 0, TcpError::BadPort},   {"127.0.0.1", 65536, TcpError::BadPort},
      {"127.0.0.1", -80, TcpError::BadPort}, {std::string(254, 'a'), 80, TcpError::BadHost},
      {"", 80, TcpError::BadHost},           {"a b", 80, TcpError::BadHost},
      {"host\r\nX", 80, TcpError::BadHost},  {"no-such-host.invalid", 80, TcpError::UnknownHost},
  };
  for (const Case& k : cases) {
    TcpConnection c;
    EXPECT_FALSE(c.Connect(k.host.c_str(), k.port, {})) << k.host;
    EXPECT_EQ(c.Error(), k.error) << k.host << ":" << k.port;
    EXPECT_FALSE(c.IsOpen());
  }
  int port;
  {
    LocalServer gone([](ServerPeer&) {});
    port = gone.port();
  }
  TcpConnection c;
  EXPECT_FALSE(c.Connect("127.0.0.1", port, {}));
  EXPECT_EQ(c.Error(), TcpError::Connect);
}

TEST(TcpConnection, TlsVerifiesChainAndNameAndSendsServerName) {
  LocalServer server([](ServerPeer& peer) { peer.Send("secure:" + peer.ReceiveUntil("\n")); },
                     true);
  TcpOptions tls;
  tls.tls = true;
  {
    TcpConnection c;  // the throw-away certificate is trusted by nobody
    EXPECT_FALSE(c.Connect("localhost", server.port(), tls));
    EXPECT_EQ(c.Error(), TcpError::Tls);
  }
  {
    ScopedCertFile trust(LocalServer::CertificateFile());
    for (const char* host : {"localhost", "127.0.0.1"}) {
      TcpConnection c;
      ASSERT_TRUE(c.Connect(host, server.port(), tls)) << host << ": " << c.ErrorDetail();
      EXPECT_TRUE(c.SendAll("hi\n", 3));
      EXPECT_EQ(Read(c, {}), "secure:hi\n");
      EXPECT_EQ(server.LastServerName(), std::string(host) == "localhost" ? "localhost" : "");
    }
  }
  {
    TcpConnection c;  // the explicit opt-out for self-signed peers
    tls.verifyPeer = false;
    ASSERT_TRUE(c.Connect("localhost", server.port(), tls));
    EXPECT_TRUE(c.SendAll("x\n", 2));
    AnswerOptions options;
    options.end = "sec";
    options.endExact = true;
    EXPECT_EQ(Read(c, options), "sec");
    EXPECT_EQ(Read(c, {}), "ure:x\n");
  }
}

}  // namespace
