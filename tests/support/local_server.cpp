#include "local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

struct Certificate {
  std::string cert;
  std::string key;
};

const Certificate& MakeCertificate() {
  // A static local initialized once; if the lambda throws, the next call tries again.
  static const Certificate made = [] {
    char pattern[] = "/tmp/vantix-cert-XXXXXX";
    std::string folder = mkdtemp(pattern);
    Certificate c{folder + "/cert.pem", folder + "/key.pem"};
    // -nodes leaves the key unencrypted so it loads without a passphrase; the subjectAltName
    // covers both localhost and 127.0.0.1.
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
        "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
        c.key + " -out " + c.cert + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
    return c;
  }();
  return made;
}

// The send and receive queue lengths of this machine's TCP socket from
// local port `local` to remote port `remote`; false when there is none.
bool SocketQueues(int local, int remote, long* sendQueue, long* receiveQueue) {
  // Address fields look like "0100007F:1F90"; the part after the last colon is the port in hex,
  // e.g. "1F90" gives 8080.
  auto port = [](const std::string& address) {
    return std::stoi(address.substr(address.rfind(':') + 1), nullptr, 16);
  };
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, localAddress, remoteAddress, state, queues;
      // The first five fields are the slot, the local and remote addresses, the state and "tx:rx"
      // queue lengths; rows are matched by port pair only, and the first match wins.
      if (!(fields >> slot >> localAddress >> remoteAddress >> state >> queues)) continue;
      if (port(localAddress) != local || port(remoteAddress) != remote) continue;
      std::size_t colon = queues.find(':');
      *sendQueue = std::stol(queues.substr(0, colon), nullptr, 16);
      *receiveQueue = std::stol(queues.substr(colon + 1), nullptr, 16);
      return true;
    }
  }
  return false;
}

// Returns the local or, with peer set, the remote port of the socket, for IPv4 or IPv6, or -1 when
// the call fails.
int PortOf(int fd, bool peer) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if ((peer ? getpeername : getsockname)(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace

// True once the server's send queue toward the client is empty and the client's receive queue is
// empty, i.e. the client has read all that was sent; checks every millisecond until the deadline,
// also while either socket is missing from the tables.
bool ServerPeer::AwaitRead(int timeoutMs) {
  int server = PortOf(fd_, false), client = PortOf(fd_, true);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    long unsent = 0, ignored = 0, clientSend = 0, unread = 0;
    if (SocketQueues(server, client, &unsent, &ignored) &&
        SocketQueues(client, server, &clientSend, &unread) && unsent == 0 && unread == 0)
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool ServerPeer::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Partial writes are resumed at the next unsent byte; MSG_NOSIGNAL makes a closed peer an
    // error rather than SIGPIPE.
    long n = ssl_ ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                  : send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ServerPeer::Receive() {
  char buffer[16384];
  // One read of up to 16 KiB; end of stream and errors both return an empty string.
  long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// May return more than the marker, or data without it when the peer stops sending first.
std::string ServerPeer::ReceiveUntil(const std::string& marker) {
  std::string all;
  while (all.find(marker) == std::string::npos) {
    std::string more = Receive();
    if (more.empty()) break;
    all += more;
  }
  return all;
}

// Switches an accepted plain connection to TLS with the same certificate and key.
bool ServerPeer::StartTls() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_file(ctx, LocalServer::CertificateFile().c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(ctx, LocalServer::KeyFile().c_str(), SSL_FILETYPE_PEM);
  ssl_ = SSL_new(ctx);
  SSL_CTX_free(ctx);  // the session keeps its own reference
  SSL_set_fd(ssl_, fd_);
  return SSL_accept(ssl_) == 1;
}

const std::string& LocalServer::CertificateFile() { return MakeCertificate().cert; }
const std::string& LocalServer::KeyFile() { return MakeCertificate().key; }

LocalServer::LocalServer(Handler handler, bool tls, int port) : handler_(std::move(handler)) {
  if (tls) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, CertificateFile().c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, KeyFile().c_str(), SSL_FILETYPE_PEM);
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // SO_REUSEADDR lets a fixed port be bound again soon after an earlier server closed it.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 16) != 0)
    throw std::runtime_error("cannot listen");
  socklen_t size = sizeof address;
  // Reads back the port actually bound, which differs from the argument when that was 0.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  if (pipe(stopPipe_) != 0) throw std::runtime_error("pipe");
  // Started last, so Serve sees every field already set.
  thread_ = std::thread([this] { Serve(); });
}

LocalServer::~LocalServer() {
  (void)!write(stopPipe_[1], "x", 1);
  thread_.join();
  close(listenFd_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
  if (ctx_) SSL_CTX_free(ctx_);
}

std::string LocalServer::LastServerName() {
  std::lock_guard<std::mutex> hold(mutex_);
  return serverName_;
}

void LocalServer::Serve() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    // The stop pipe wins even with a connection waiting to be accepted.
    if (p[1].revents) return;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted on accept, before a TLS handshake that may still fail.
    ++connections_;
    SSL* ssl = nullptr;
    bool ready = true;
    if (ctx_) {
      ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      ready = SSL_accept(ssl) == 1;
      const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      std::lock_guard<std::mutex> hold(mutex_);
      // The SNI name, empty when the client sent none, is stored under the mutex because
      // LastServerName reads it from other threads.
      serverName_ = name ? name : "";
    }
    ServerPeer peer(fd, ssl);
    // A failed handshake skips the handler, but the cleanup below still runs.
    if (ready) handler_(peer);
    // Asks the peer rather than the local ssl, so a session the handler made through StartTls is
    // freed too.
    if (peer.ssl()) {
      SSL_shutdown(peer.ssl());
      SSL_free(peer.ssl());
    }
    close(fd);
  }
}
