// TcpConnection: one outgoing TCP connection, plain or TLS, with a time-out
// on connecting and on every send and receive. Owned by one thread at a time;
// it shares nothing with other connections.
//
// TLS sends the host name for certificate selection and, unless told not to,
// verifies the server's certificate chain against the system's trust store
// (SSL_CERT_FILE and SSL_CERT_DIR override it) and its name against the host.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <string>

struct TcpOptions {
  int timeoutMs = 30000;   // connect, and each send or receive
  bool tls = false;        // speak TLS from the start
  bool verifyPeer = true;  // TLS: check the certificate chain and host name
};

// Why a connection could not be made.
enum class TcpError {
  None,
  BadHost,      // empty, longer than 253 bytes, or holding a control byte
  BadPort,      // outside 1..65535
  UnknownHost,  // the name service has no address for it
  Connect,      // refused, unreachable or timed out
  Tls,          // TLS set-up, handshake or certificate check failed
};

class TcpConnection {
 public:
  static constexpr std::size_t kMaxHostLength = 253;

  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Resolves `host` and connects to the first of its addresses that answers;
  // with options.tls runs the TLS handshake too. On failure the connection
  // stays closed and Error() tells why.
  bool Connect(const char* host, long port, const TcpOptions& options);
  // Turns an open plain connection into TLS (a protocol's upgrade command).
  bool StartTls(bool verifyPeer);

  // Sends all `size` bytes; false when the peer is gone, a send failed or
  // timed out (the connection is then unusable).
  bool SendAll(const char* data, std::size_t size);
  // Receives up to `size` bytes: first any bytes given back by Unread.
  // Returns the number received, 0 when the peer closed, -1 on failure or
  // time-out.
  long Receive(char* buffer, std::size_t size);
  // Keeps `size` bytes for the next Receive, in front of what is kept already.
  void Unread(const char* data, std::size_t size);

  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsTls() const { return ssl_ != nullptr; }
  TcpError Error() const { return error_; }
  // Detail of the last failure for a log ("connection refused", a
  // certificate complaint); empty when there is none.
  const std::string& ErrorDetail() const { return detail_; }

 private:
  bool Fail(TcpError error, const std::string& detail);
  bool OpenSocket(const char* host, long port);
  bool Handshake(bool verifyPeer);

  int fd_ = -1;                      // the socket, -1 when closed
  SSL_CTX* ctx_ = nullptr;           // TLS context of this connection, owned
  SSL* ssl_ = nullptr;               // TLS session, owned; null for plain
  std::string host_;                 // as given to Connect (SNI, name check)
  int timeoutMs_ = 30000;            // per operation
  std::string pending_;              // bytes given back by Unread
  TcpError error_ = TcpError::None;  // last failure
  std::string detail_;               // its detail
};

// Name of a connection failure for logs ("bad host", "timed out" ...).
const char* TcpErrorName(TcpError error);
