/*
 * Parses an http or https URL, connects through TcpConnection, sends one HTTP/1.0 GET with Host,
 * Accept and Connection: close, and reads the answer in two ReadAnswer passes. The first pass
 * stops at the blank line that ends the header and gives any bytes after it back to the connection
 * through Unread. The second pass reads the body until the peer closes, the size cap is passed or
 * a receive fails. Only a status line with a 2xx code lets the body through. On every false return
 * `body` is empty and `error` names the URL.
 */
#include "net/http_get.h"

#include <cctype>

#include "net/answer_reader.h"
#include "net/tcp_connection.h"

namespace {

// A header that has not ended within this many bytes makes ReadAnswer return Limit, which is
// reported as no valid header.
constexpr std::size_t kMaxHeaderBytes = 65536;

// Defaults stand when the URL gives no port or path: port 80 (443 is set for https) and path "/".
struct HttpUrl {
  bool tls = false;
  std::string host;
  long port = 80;
  std::string path = "/";
};

// Rejects spaces, CR, LF, tabs, other control bytes and DEL; bytes from 0x80 up pass.
bool IsClean(const std::string& text) {
  for (unsigned char c : text) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

// scheme://host[:port][/path]; no user part, no bytes that could split the
// request line or the Host header.
bool ParseUrl(const std::string& url, HttpUrl& out) {
  std::string rest;
  if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("https://", 0) == 0) {
    rest = url.substr(8);
    out.tls = true;
    out.port = 443;
  } else {
    return false;
  }
  if (!IsClean(rest)) return false;
  // The path starts at the first '/', '?' or '#', so "h?q=1" gives path "/?q=1" after the insert
  // below, and "h/a#x" gives "/a" once the fragment is erased.
  std::size_t slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) {
    out.path = rest.substr(slash);
    if (out.path[0] != '/') out.path.insert(0, "/");
    std::size_t fragment = out.path.find('#');
    if (fragment != std::string::npos) out.path.erase(fragment);
  }
  // A user part such as "u@h" is refused rather than sent as part of the host.
  if (authority.find('@') != std::string::npos) return false;
  std::size_t colon = authority.rfind(':');
  // The last colon is a port separator only when no ']' follows it: in "[::1]" the colon lies
  // inside the brackets, while in "[::1]:8080" it is a port separator.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    std::string digits = authority.substr(colon + 1);
    // At most five digits, so stol cannot overflow; values like 99999 fail the range check at the
    // end.
    if (digits.empty() || digits.size() > 5) return false;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    out.port = std::stol(digits);
    authority.erase(colon);
  }
  out.host = authority;
  if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']') {
    out.host = out.host.substr(1, out.host.size() - 2);
  }
  return !out.host.empty() && out.port >= 1 && out.port <= 65535;
}

// "HTTP/1.x NNN reason"; returns NNN, or -1 when the line is not a status line.
int StatusCode(const std::string& line) {
  // Example: "HTTP/1.1 404 Not Found" has its first space at 8, digits 9..11 give 404; "HTTP/1.1
  // 20" is too short and gives -1.
  if (line.rfind("HTTP/", 0) != 0) return -1;
  std::size_t space = line.find(' ');
  if (space == std::string::npos || line.size() < space + 4) return -1;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

}  // namespace

bool HttpGet(const std::string& url, const HttpGetOptions& options, std::string& body,
             std::string& error) {
  body.clear();
  HttpUrl target;
  if (!ParseUrl(url, target)) {
    error = "Bad URL " + url;
    return false;
  }
  TcpConnection connection;
  TcpOptions tcp;
  tcp.timeoutMs = options.timeoutMs;
  tcp.tls = target.tls;
  if (!connection.Connect(target.host.c_str(), target.port, tcp)) {
    error = "No connection could be made to " + url + ": " + TcpErrorName(connection.Error());
    if (!connection.ErrorDetail().empty()) error += " (" + connection.ErrorDetail() + ")";
    return false;
  }
  // The Host header carries the port only when it differs from the scheme's default.
  bool defaultPort = target.port == (target.tls ? 443 : 80);
  // A host holding ':' is an IPv6 literal whose brackets were stripped while parsing; they are put
  // back for the header.
  std::string host =
      target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
  std::string request = "GET " + target.path + " HTTP/1.0\r\nHost: " + host +
                        (defaultPort ? "" : ":" + std::to_string(target.port)) +
                        "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  if (!connection.SendAll(request.data(), request.size())) {
    error = "Sending the request failed: " + url;
    return false;
  }

  std::string header;
  AnswerOptions head;
  head.end = "\r\n\r\n";
  // The marker bytes go to the header sink and everything after them is unread, so the body pass
  // starts exactly at the body.
  head.endExact = true;
  head.limit = kMaxHeaderBytes;
  AnswerSink toHeader = [&header](const char* data, std::size_t size) {
    header.append(data, size);
  };
  AnswerEnd headEnd = ReadAnswer(connection, head, toHeader);
  if (headEnd == AnswerEnd::Failed) {
    error = "No answer (timed out or failed) from " + url;
    return false;
  }
  // Closed before the blank line, or Limit after kMaxHeaderBytes, both mean the header never
  // ended.
  if (headEnd != AnswerEnd::Marker) {
    error = "No valid HTTP answer header from " + url;
    return false;
  }
  std::string statusLine = header.substr(0, header.find("\r\n"));
  int status = StatusCode(statusLine);
  if (status < 0) {
    error = "No valid HTTP answer header from " + url;
    return false;
  }
  if (status < 200 || status > 299) {
    // Reports the code and reason, e.g. "HTTP status 404 Not Found from ...".
    error = "HTTP status " + statusLine.substr(statusLine.find(' ') + 1) + " from " + url;
    return false;
  }

  AnswerOptions rest;
  // Example: with maxBytes 10, an 11-byte body fills the limit and ends as Limit with 11 bytes,
  // which is refused; a 10-byte body ends as Closed.
  rest.limit = options.maxBytes + 1;  // one more byte tells an oversize answer
  AnswerSink toBody = [&body](const char* data, std::size_t size) { body.append(data, size); };
  AnswerEnd bodyEnd = ReadAnswer(connection, rest, toBody);
  if (bodyEnd == AnswerEnd::Limit && body.size() > options.maxBytes) {
    body.clear();
    error =
        "The answer from " + url + " is larger than " + std::to_string(options.maxBytes) + " bytes";
    return false;
  }
  if (bodyEnd == AnswerEnd::Failed) {
    body.clear();
    error = "The answer from " + url + " timed out or failed";
    return false;
  }
  // With no marker set, Closed is the normal end of the body.
  return true;
}
