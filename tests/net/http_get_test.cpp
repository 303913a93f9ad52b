/*
 * Tests HttpGet, which fetches a URL over HTTP or HTTPS and returns the body after the answer's
 * header, or false with an error text. HttpServer answers one request with a fixed reply and keeps
 * the request bytes, so tests can check what the client sent. The cases cover non-success status,
 * a byte cap, non-HTTP replies, malformed URLs, time-outs and certificate checks.
 */
#include "net/http_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../support/local_server.h"

namespace {

using namespace std::chrono_literals;

// Answers every request with `answer`, keeping the request it saw.
struct HttpServer {
  // The handler writes through this, so request is declared before server and exists before any
  // connection is handled; the object must not be moved while the server runs.
  explicit HttpServer(std::string answer, bool tls = false)
      : server(
            [this, answer](ServerPeer& peer) {
              request = peer.ReceiveUntil("\r\n\r\n");
              peer.Send(answer);
            },
            tls) {}
  std::string Url(const std::string& path, const char* scheme = "http://") const {
    return scheme + std::string("127.0.0.1:") + std::to_string(server.port()) + path;
  }
  std::string request;
  LocalServer server;
};

TEST(HttpGet, SendsHostAndPathAndStripsTheHeader) {
  HttpServer http("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<r>\r\n\r\nbody</r>");
  std::string body, error;
  // The fragment is dropped from the request line, but the query is kept.
  ASSERT_TRUE(HttpGet(http.Url("/feed.xml?x=1#frag"), {}, body, error)) << error;
  // Only the first blank line ends the header, so the blank line inside the body survives.
  EXPECT_EQ(body, "<r>\r\n\r\nbody</r>");
  // An HTTP/1.0 request with the port in Host and Connection: close, so the server's close marks
  // the end of the body.
  EXPECT_EQ(http.request,
            "GET /feed.xml?x=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(http.server.port()) +
                "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

TEST(HttpGet, NonSuccessStatusOversizeAndGarbageAreErrors) {
  struct Case {
    std::string answer;
    std::size_t cap;
    std::string error;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\n\r\nmissing", 1000, "HTTP status 404 Not Found from "},
      {"HTTP/1.0 301 Moved\r\nLocation: /x\r\n\r\n", 1000, "HTTP status 301 Moved from "},
      {"HTTP/1.0 200 OK\r\n\r\n" + std::string(101, 'x'), 100, "is larger than 100 bytes"},
      {"SSH-2.0 hello\r\n\r\n", 1000, "No valid HTTP answer header"},
      {"HTTP/1.0 200 OK\r\n", 1000, "No valid HTTP answer header"},
  };
  for (const Case& c : cases) {
    HttpServer http(c.answer);
    std::string body, error;
    HttpGetOptions options;
    // maxBytes caps the body: 101 bytes over a cap of 100 fail, while exactly 100 pass, as the
    // check after the loop shows.
    options.maxBytes = c.cap;
    EXPECT_FALSE(HttpGet(http.Url("/"), options, body, error)) << c.answer;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // On any failure the body is left empty.
    EXPECT_TRUE(body.empty());
  }
  HttpServer exact("HTTP/1.0 200 OK\r\n\r\n" + std::string(100, 'x'));
  HttpGetOptions options;
  options.maxBytes = 100;
  std::string body, error;
  EXPECT_TRUE(HttpGet(exact.Url("/"), options, body, error)) << error;
  EXPECT_EQ(body.size(), 100u);
}

TEST(HttpGet, BadUrlsAreRefusedByName) {
  // Each URL is refused with the whole URL echoed after "Bad URL ". The cases cover a wrong
  // scheme, no host, a port of 0, above 65535 or not numeric, user info, and a space or CR LF in
  // the path.
  for (const char* url : {"ftp://h/x", "http://", "http://:80/", "http://h:0/", "http://h:99999/",
                          "http://h:8x/", "http://u@h/", "http://h/a b", "http://h/a\r\nX: y"}) {
    std::string body, error;
    EXPECT_FALSE(HttpGet(url, {}, body, error)) << url;
    EXPECT_EQ(error, std::string("Bad URL ") + url);
  }
}

TEST(HttpGet, SilentServerTimesOut) {
  LocalServer silent([](ServerPeer& peer) { peer.ReceiveUntil("never"); });
  HttpGetOptions options;
  // 300 ms is the whole time-out; the 5-second bound only guards against a hang.
  options.timeoutMs = 300;
  std::string body, error;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(
      HttpGet("http://127.0.0.1:" + std::to_string(silent.port()) + "/", options, body, error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST(HttpGet, HttpsVerifiesTheCertificate) {
  HttpServer untrusted("HTTP/1.0 200 OK\r\n\r\nsecret", true);
  std::string body, error;
  // Without trust in the test certificate the handshake fails, and this is reported as no
  // connection.
  EXPECT_FALSE(HttpGet(untrusted.Url("/", "https://"), {}, body, error));
  EXPECT_NE(error.find("No connection could be made"), std::string::npos) << error;

  // SSL_CERT_FILE makes the test certificate trusted for this fetch. It is unset before the checks
  // so later tests don't inherit it.
  setenv("SSL_CERT_FILE", LocalServer::CertificateFile().c_str(), 1);
  HttpServer trusted("HTTP/1.0 200 OK\r\n\r\nsecret", true);
  std::string url = "https://localhost:" + std::to_string(trusted.server.port()) + "/";
  EXPECT_TRUE(HttpGet(url, {}, body, error)) << error;
  unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(body, "secret");
}

}  // namespace
