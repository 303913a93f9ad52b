// A real TCP server on 127.0.0.1 for tests of the engine's network clients:
// it listens on a free port, runs a scripted handler for each connection on
// its own thread (one connection at a time), optionally over TLS with a
// throw-away certificate for "localhost" and 127.0.0.1, and stops when
// destroyed.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One accepted connection as the handler sees it.
class ServerPeer {
 public:
  ServerPeer(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  // Sends all of `bytes`; false when the client is gone.
  bool Send(const std::string& bytes);
  // Receives what is there (waiting for it); "" when the client closed.
  std::string Receive();
  // Receives until `marker` has arrived or the client closed; returns all.
  std::string ReceiveUntil(const std::string& marker);
  // Waits up to `timeoutMs` until the client has read all that was sent
  // (nothing waits in either socket's queue, as /proc/net/tcp shows), so
  // that what is sent next reaches it in a read of its own.
  bool AwaitRead(int timeoutMs = 10000);
  // Turns the connection into TLS (the server side of an upgrade command).
  bool StartTls();
  int fd() const { return fd_; }
  SSL* ssl() const { return ssl_; }

 private:
  int fd_;
  SSL* ssl_;
};

class LocalServer {
 public:
  using Handler = std::function<void(ServerPeer&)>;
  // `port` 0: a free port.
  explicit LocalServer(Handler handler, bool tls = false, int port = 0);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // Host name the client sent for certificate selection on the last TLS
  // connection ("" when none).
  std::string LastServerName();
  int Connections() const { return connections_; }

  // Paths of the throw-away certificate and key (made once per test run).
  static const std::string& CertificateFile();
  static const std::string& KeyFile();

 private:
  void Serve();

  Handler handler_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  SSL_CTX* ctx_ = nullptr;
  std::mutex mutex_;
  std::string serverName_;
  std::atomic<int> connections_{0};
  std::thread thread_;
};
