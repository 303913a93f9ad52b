/*
 * Builds FastCGI records for one responder request and reads the answer back over a UNIX stream
 * socket. SendRequestOn encodes a begin-request record, the name-value pairs as a params stream
 * closed by an empty record, and the body as stdin records, then writes them as one buffer.
 * ReadAnswer collects stdout and stderr records until an end-request record gives the application
 * status. StartFastCgi, FinishFastCgi and ReadFastCgiAnswer split that path so a connection can be
 * held open or reused, while SendFastCgi runs all of it and closes the connection on every
 * outcome.
 */
#include "fastcgi_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
enum RecordType : unsigned char {
  kBeginRequest = 1,
  kEndRequest = 3,
  kParams = 4,
  kStdin = 5,
  kStdout = 6,
  kStderr = 7,
};
// Every record sent carries this id; ReadAnswer does not check the id of the records it receives.
constexpr int kRequestId = 1;
// Largest content one record can carry, since the length field is two bytes.
constexpr std::size_t kMaxContent = 65535;

void AppendRecord(std::string* out, RecordType type, const char* content, std::size_t length) {
  // Header bytes: version 1, type, request id as two big-endian bytes, content length as two
  // big-endian bytes (300 gives 0x01 0x2C), no padding, a reserved byte; length must not exceed
  // kMaxContent, which AppendStream keeps.
  const unsigned char header[8] = {1,
                                   type,
                                   0,
                                   kRequestId,
                                   static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length & 0xFF),
                                   0,
                                   0};
  out->append(reinterpret_cast<const char*>(header), sizeof header);
  out->append(content, length);
}

// Splits `bytes` into records of at most kMaxContent bytes, then an empty one
// when `terminate` is set.
void AppendStream(std::string* out, RecordType type, const std::string& bytes, bool terminate) {
  // A 70000-byte body gives records of 65535 and 4465 bytes; an empty `bytes` gives none, so only
  // the terminating record is written when asked for.
  for (std::size_t at = 0; at < bytes.size(); at += kMaxContent)
    AppendRecord(out, type, bytes.data() + at, std::min(kMaxContent, bytes.size() - at));
  if (terminate) AppendRecord(out, type, "", 0);
}

void AppendLength(std::string* out, std::size_t length) {
  // Lengths under 128 take one byte; larger ones take four big-endian bytes with the top bit set,
  // so 300 becomes 0x80 0x00 0x01 0x2C.
  if (length < 128) {
    out->push_back(static_cast<char>(length));
    return;
  }
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>(((length >> shift) & 0xFF) | (shift == 24 ? 0x80 : 0)));
}

// Each pair is name length, value length, then the raw name and value, in the request's order;
// repeated names are sent as given.
std::string EncodeParams(const FastCgiRequest& request) {
  std::string pairs;
  for (const auto& [name, value] : request.params) {
    AppendLength(&pairs, name.size());
    AppendLength(&pairs, value.size());
    pairs += name;
    pairs += value;
  }
  return pairs;
}

bool WriteAll(int fd, const std::string& bytes, std::string* error) {
  for (std::size_t at = 0; at < bytes.size();) {
    // MSG_NOSIGNAL makes a peer that closed the connection show up as an error here rather than a
    // SIGPIPE ending the test process.
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string("send failed: ") + std::strerror(errno);
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `length` bytes; false on timeout, error or end of stream.
bool ReadExactly(int fd, char* out, std::size_t length, int timeoutMs, std::string* error) {
  for (std::size_t at = 0; at < length;) {
    pollfd p{fd, POLLIN, 0};
    // The timeout restarts for every read, so a peer sending in small pieces can take longer than
    // timeoutMs in total.
    int ready = ::poll(&p, 1, timeoutMs);
    if (ready == 0) {
      *error = "timed out waiting for the engine's answer";
      return false;
    }
    // A failed poll is handled like a failed read: EINTR retries, any other error is reported with
    // poll's errno.
    ssize_t n = ready < 0 ? -1 : ::read(fd, out + at, length - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n == 0 ? "connection closed before the end-request record"
                      : std::string("read failed: ") + std::strerror(errno);
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return true;
}

void ReadAnswer(int fd, int timeoutMs, FastCgiResult* result) {
  for (;;) {
    unsigned char header[8];
    if (!ReadExactly(fd, reinterpret_cast<char*>(header), 8, timeoutMs, &result->error)) return;
    // Content length from bytes 4 and 5; byte 6 is the padding length, read together with the
    // content and then cut off by the resize.
    std::size_t length = (header[4] << 8) | header[5];
    std::string content(length + header[6], '\0');
    if (!ReadExactly(fd, content.data(), content.size(), timeoutMs, &result->error)) return;
    content.resize(length);
    if (header[1] == kStdout) result->stdoutBytes += content;
    if (header[1] == kStderr) result->stderrBytes += content;
    // Records of other types, and an end-request record with fewer than four content bytes, are
    // skipped and reading goes on; the first four bytes are the big-endian application status.
    if (header[1] == kEndRequest && length >= 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(content.data());
      result->appStatus = (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
      result->completed = true;
      return;
    }
  }
}

int Connect(const std::string& path, std::string* error) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The struct is zeroed first and at most one byte less than sun_path is copied, so the path
  // stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return fd;
  *error = std::string("cannot connect to ") + path + ": " + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return -1;
}
}  // namespace

bool SendRequestOn(int fd, const FastCgiRequest& request, std::string* error) {
  // Role responder; flag 1 keeps the connection.
  const char begin[8] = {0, 1, static_cast<char>(request.keepConnection ? 1 : 0), 0, 0, 0, 0, 0};
  std::string out;
  AppendRecord(&out, kBeginRequest, begin, sizeof begin);
  // The params stream is always terminated; stdin is terminated only when endStdin is set, so a
  // request can stop partway through its body.
  AppendStream(&out, kParams, EncodeParams(request), true);
  AppendStream(&out, kStdin, request.stdinBytes, request.endStdin);
  return WriteAll(fd, out, error);
}

int StartFastCgi(const std::string& path, const FastCgiRequest& request, std::string* error) {
  int fd = Connect(path, error);
  if (fd < 0) return -1;
  if (!SendRequestOn(fd, request, error)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

FastCgiResult FinishFastCgi(int fd, const FastCgiRequest& request, int timeoutMs) {
  FastCgiResult result;
  // Closing just the sending side tells the engine the body has ended without an empty stdin
  // record, while the answer can still be read.
  if (!request.endStdin) ::shutdown(fd, SHUT_WR);
  ReadAnswer(fd, timeoutMs, &result);
  ::close(fd);
  return result;
}

FastCgiResult ReadFastCgiAnswer(int fd, int timeoutMs) {
  FastCgiResult result;
  // Unlike FinishFastCgi this neither shuts down nor closes `fd`; the caller keeps it.
  ReadAnswer(fd, timeoutMs, &result);
  return result;
}

FastCgiResult SendFastCgi(const std::string& path, const FastCgiRequest& request, int timeoutMs) {
  FastCgiResult result;
  int fd = StartFastCgi(path, request, &result.error);
  // A failed connect or send leaves completed false with the reason in error; StartFastCgi has
  // already closed its socket.
  if (fd < 0) return result;
  return FinishFastCgi(fd, request, timeoutMs);
}
