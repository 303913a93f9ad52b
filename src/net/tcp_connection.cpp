/*
 * Implements TcpConnection on non-blocking POSIX sockets with OpenSSL. Connect checks host and
 * port, resolves with getaddrinfo, tries the addresses in order with a poll-bounded connect, and
 * can then run the TLS handshake; StartTls runs the same handshake later on an open plain socket.
 * Each step that would block (connect, handshake, send, receive) waits with poll for up to
 * timeoutMs_, retrying on EINTR and on OpenSSL's want-read or want-write. Failures go through
 * Fail, which closes everything and records a TcpError with detail text; Close also drops bytes
 * kept by Unread.
 */
#include "net/tcp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool IsIpLiteral(const char* host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms tried.
  unsigned char address[16];
  return inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
}

bool HostIsAcceptable(const char* host) {
  std::size_t length = std::strlen(host);
  // Only length and control bytes are checked here; name syntax is left to the resolver.
  if (length == 0 || length > TcpConnection::kMaxHostLength) return false;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

// Waits until `fd` is ready for `events`; false on time-out or failure.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // Each retry after EINTR waits the full timeoutMs again. Any ready event, error and hang-up
    // included, returns true, and the caller finds the error afterwards.
    int n = poll(&p, 1, timeoutMs);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Connects the non-blocking socket `fd` within `timeoutMs`.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutMs) {
  // A non-blocking connect normally returns EINPROGRESS; writability then signals completion and
  // SO_ERROR carries the result.
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (!WaitFor(fd, POLLOUT, timeoutMs)) {
    // Set so that OpenSocket's strerror reports a time-out rather than a stale errno.
    errno = ETIMEDOUT;
    return false;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  // The pending socket error, e.g. connection refused, becomes errno for the caller's message.
  errno = error;
  return error == 0;
}

// OpenSSL writes to a socket with write(), which raises SIGPIPE when the peer
// is gone; this socket method sends with MSG_NOSIGNAL instead.
int WriteNoSignal(BIO* bio, const char* data, int size) {
  int fd = -1;
  BIO_get_fd(bio, &fd);
  // Clears retry flags left from an earlier call before deciding on this one.
  BIO_clear_retry_flags(bio);
  long n = send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
  // Marking the retry makes SSL_write report SSL_ERROR_WANT_WRITE, which SendAll answers with a
  // poll.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

const BIO_METHOD* NoSignalSocketMethod() {
  // Built once by a thread-safe static initializer and never freed; only write differs from the
  // standard socket method, while read, ctrl, create and destroy are taken from it unchanged.
  static BIO_METHOD* method = [] {
    const BIO_METHOD* socket = BIO_s_socket();
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "socket without SIGPIPE");
    BIO_meth_set_write(m, WriteNoSignal);
    BIO_meth_set_read(m, BIO_meth_get_read(socket));
    BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(socket));
    BIO_meth_set_create(m, BIO_meth_get_create(socket));
    BIO_meth_set_destroy(m, BIO_meth_get_destroy(socket));
    return m;
  }();
  return method;
}

std::string OpenSslErrors() {
  std::string text;
  char line[256];
  // Drains this thread's OpenSSL error queue, joining entries with "; "; an empty queue gives an
  // empty string.
  while (unsigned long code = ERR_get_error()) {
    ERR_error_string_n(code, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::Fail(TcpError error, const std::string& detail) {
  // Callers build `detail` before calling, so OpenSSL error text is captured before Close clears
  // the queue; error_ is set after Close, which leaves it alone.
  Close();
  error_ = error;
  detail_ = detail;
  return false;
}

bool TcpConnection::Connect(const char* host, long port, const TcpOptions& options) {
  Close();
  error_ = TcpError::None;
  detail_.clear();
  // Zero or negative becomes 1 ms, because poll would not wait at all for 0 or would wait forever
  // for a negative value.
  timeoutMs_ = options.timeoutMs > 0 ? options.timeoutMs : 1;
  // A null host reports BadHost with empty detail.
  if (!host || !HostIsAcceptable(host)) return Fail(TcpError::BadHost, host ? host : "");
  if (port < 1 || port > 65535) return Fail(TcpError::BadPort, std::to_string(port));
  // Kept for the handshake's SNI and name check, including a later StartTls.
  host_ = host;
  if (!OpenSocket(host, port)) return false;
  return !options.tls || Handshake(options.verifyPeer);
}

bool TcpConnection::OpenSocket(const char* host, long port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_ADDRCONFIG returns only address families that this machine has configured.
  hints.ai_flags = AI_ADDRCONFIG;
  // Eight bytes fit at most five port digits and the terminator; the port was range-checked
  // already.
  char service[8];
  std::snprintf(service, sizeof service, "%ld", port);
  addrinfo* list = nullptr;
  int status = getaddrinfo(host, service, &hints, &list);
  if (status != 0 || !list) return Fail(TcpError::UnknownHost, gai_strerror(status));
  std::string why = "no address";
  for (addrinfo* a = list; a; a = a->ai_next) {
    // Non-blocking so that connect, TLS and every send and receive can be bounded by poll.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    if (ConnectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs_)) {
      // The first address that connects wins; fd_ is -1 here because Connect closed first.
      fd_ = fd;
      break;
    }
    // The detail reports the last address's failure; errno is read before close can change it.
    why = std::strerror(errno);
    close(fd);
  }
  freeaddrinfo(list);
  if (fd_ < 0) return Fail(TcpError::Connect, why);
  return true;
}

bool TcpConnection::StartTls(bool verifyPeer) {
  // Refused on a closed socket or one that already speaks TLS.
  if (fd_ < 0 || ssl_) return false;
  return Handshake(verifyPeer);
}

bool TcpConnection::Handshake(bool verifyPeer) {
  // Stale entries would otherwise show up in this handshake's error text.
  ERR_clear_error();
  // Each connection owns its context, freed in Close; TLS below 1.2 is refused.
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ctx_) return Fail(TcpError::Tls, OpenSslErrors());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  if (verifyPeer) {
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(ctx_) != 1) return Fail(TcpError::Tls, OpenSslErrors());
  }
  ssl_ = SSL_new(ctx_);
  // The BIO is made only when SSL_new succeeded. SSL_set_bio hands it to the session for both
  // directions, so SSL_free frees it; BIO_NOCLOSE leaves the socket to Close.
  BIO* bio = ssl_ ? BIO_new(NoSignalSocketMethod()) : nullptr;
  if (!bio) return Fail(TcpError::Tls, OpenSslErrors());
  BIO_set_fd(bio, fd_, BIO_NOCLOSE);
  SSL_set_bio(ssl_, bio, bio);
  bool literal = IsIpLiteral(host_.c_str());
  // Names are sent for certificate selection; addresses may not be (RFC 6066).
  if (!literal) SSL_set_tlsext_host_name(ssl_, host_.c_str());
  if (verifyPeer) {
    // IP literals are matched against the certificate's IP addresses, names against its host
    // names.
    bool nameSet = literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str()) == 1
                           : SSL_set1_host(ssl_, host_.c_str()) == 1;
    if (!nameSet) return Fail(TcpError::Tls, "cannot check the name " + host_);
  }
  SSL_set_connect_state(ssl_);
  for (;;) {
    int r = SSL_connect(ssl_);
    if (r == 1) return true;
    int code = SSL_get_error(ssl_, r);
    // Want-read maps to POLLIN and want-write to POLLOUT; any other code is fatal.
    short events = code == SSL_ERROR_WANT_READ    ? POLLIN
                   : code == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                  : 0;
    if (events && WaitFor(fd_, events, timeoutMs_)) continue;
    // If events is still set here, the poll timed out or failed.
    std::string why = events ? "handshake timed out" : OpenSslErrors();
    long verify = SSL_get_verify_result(ssl_);
    // A failed certificate check replaces the generic text with the verifier's reason.
    if (verify != X509_V_OK) why = X509_verify_cert_error_string(verify);
    return Fail(TcpError::Tls, why.empty() ? "handshake failed" : why);
  }
}

bool TcpConnection::SendAll(const char* data, std::size_t size) {
  while (size > 0 && fd_ >= 0) {
    long n;
    if (ssl_) {
      // SSL_write takes an int length, so each call sends at most 2^30 bytes.
      int r = SSL_write(ssl_, data, static_cast<int>(size > (1u << 30) ? (1u << 30) : size));
      if (r > 0) {
        n = r;
      } else {
        int code = SSL_get_error(ssl_, r);
        short events = code == SSL_ERROR_WANT_READ    ? POLLIN
                       : code == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                      : 0;
        // Either direction may be needed before a TLS write can go on.
        if (events && WaitFor(fd_, events, timeoutMs_)) continue;
        return false;
      }
    } else {
      // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
      n = send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0) {
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT, timeoutMs_))
          continue;
        if (errno == EINTR) continue;
        return false;
      }
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  // An empty send succeeds even on a closed connection; bytes left over mean it closed mid-way.
  return size == 0;
}

long TcpConnection::Receive(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  // Kept bytes are served before the socket: with 10 kept and size 4, 4 are returned and 6 stay.
  if (!pending_.empty()) {
    std::size_t n = pending_.size() < size ? pending_.size() : size;
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    return static_cast<long>(n);
  }
  // The socket is only consulted once no kept bytes remain.
  if (fd_ < 0) return -1;
  for (;;) {
    if (ssl_) {
      int r = SSL_read(ssl_, buffer, static_cast<int>(size > (1u << 30) ? (1u << 30) : size));
      if (r > 0) return r;
      int code = SSL_get_error(ssl_, r);
      // The peer's TLS close message ends the stream like a plain close.
      if (code == SSL_ERROR_ZERO_RETURN) return 0;
      short events = code == SSL_ERROR_WANT_READ    ? POLLIN
                     : code == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                    : 0;
      if (events && WaitFor(fd_, events, timeoutMs_)) continue;
      // A peer that closes without the TLS close message ends the answer too.
      if (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return 0;
      // Leaves no stale entries for later OpenSSL calls on this thread.
      ERR_clear_error();
      return -1;
    }
    long n = recv(fd_, buffer, size, 0);
    // recv returning 0 means the peer closed.
    if (n >= 0) return n;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN, timeoutMs_)) continue;
    if (errno == EINTR) continue;
    return -1;
  }
}

// Inserts in front: Unread("b") then Unread("a") makes the next Receive return "ab".
void TcpConnection::Unread(const char* data, std::size_t size) { pending_.insert(0, data, size); }

// Can be called again on a closed connection; each step checks and resets its member. The session
// is freed before its context, and the socket, left open by BIO_NOCLOSE, is closed last after the
// TLS close message has gone through it.
void TcpConnection::Close() {
  if (ssl_) {
    // A best-effort close message; the peer may be gone already.
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (ctx_) {
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  pending_.clear();
  // error_ and detail_ are kept, so Fail's record survives its own Close.
  ERR_clear_error();
}

const char* TcpErrorName(TcpError error) {
  switch (error) {
    case TcpError::None:
      return "no error";
    case TcpError::BadHost:
      return "bad host name";
    case TcpError::BadPort:
      return "bad port";
    case TcpError::UnknownHost:
      return "unknown host";
    case TcpError::Connect:
      return "connection failed";
    case TcpError::Tls:
      return "TLS failed";
  }
  // Reached only for a value that is none of the enumerators.
  return "unknown";
}
