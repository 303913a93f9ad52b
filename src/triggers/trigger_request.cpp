/*
 * Fires a trigger: turns its URL into a host, port and path, and builds an HTTP/1.0 GET with Basic
 * authorization. It sends the request over a TcpConnection and judges the reply by whether it
 * holds the good text. FireTrigger takes these steps in order: parse, check the host and path,
 * connect, send, read. Each failing step returns its own FireResult and fills `detail`.
 */
#include "triggers/trigger_request.h"

#include <cctype>
#include <cstdlib>

#include "base/base64.h"
#include "net/answer_reader.h"
#include "net/tcp_connection.h"

namespace {

// Lengths must match first, so a prefix never counts as equal.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Blanks, control bytes and brackets would change the request line or the
// headers.
bool SafeForRequest(std::string_view text) {
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7f || c == '[' || c == ']') return false;
  return true;
}

// An empty part always matches, so an empty good text makes every non-empty reply Good. Otherwise
// every start position is tried in which the part fits inside the text.
bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (SameIgnoringCase(std::string_view(text).substr(i, part.size()), part)) return true;
  return false;
}

}  // namespace

bool ParseTriggerUrl(const std::string& url, TriggerUrl* out) {
  std::string_view rest = url;
  // The last '#' starts the fragment, which is never sent.
  std::size_t hash = rest.rfind('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view scheme;
  for (std::size_t start = 0, i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '/' || c == '?') break;
    if (c != ':') continue;
    std::string_view name = rest.substr(start, i - start);
    start = i + 1;
    if (SameIgnoringCase(name, "URL")) continue;
    scheme = name;
    rest = rest.substr(i + 1);
    break;
  }
  // The remaining text must start with "//", so "host/path" without a scheme is refused.
  if (rest.substr(0, 2) != "//") return false;
  rest = rest.substr(2);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view authority = rest.substr(0, slash);
  // The path leaves out its leading '/', which TriggerRequestBytes adds again.
  out->path = std::string(rest.substr(slash + 1));
  out->secure = SameIgnoringCase(scheme, "https");
  out->hostHeader = std::string(authority);
  out->port = out->secure ? 443 : 80;
  std::size_t colon = authority.rfind(':');
  // When the authority holds a ']', no colon in it is read as a port separator.
  if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    std::string digits(authority.substr(colon + 1));
    char* end = nullptr;
    long port = std::strtol(digits.c_str(), &end, 10);
    // An empty or non-numeric port gives -1, as in "h:" or "h:8x".
    out->port = !digits.empty() && *end == '\0' ? port : -1;
    authority = authority.substr(0, colon);
  }
  out->host = std::string(authority);
  return !out->host.empty();
}

std::string TriggerRequestBytes(const TriggerUrl& url, const std::string& user,
                                const std::string& password) {
  // The authorization header is always sent, even when user and password are both empty.
  return "GET /" + url.path + " HTTP/1.0\r\nAuthorization: Basic " +
         Base64Encode(user + ":" + password, false) +
         "\r\nUser-Agent: Brightfold Trigger\r\nHost: " + url.hostHeader + "\r\n\r\n";
}

FireResult FireTrigger(const std::string& url, const std::string& goodText, const std::string& user,
                       const std::string& password, const FireOptions& options,
                       std::string* detail) {
  detail->clear();
  TriggerUrl target;
  if (!ParseTriggerUrl(url, &target)) return FireResult::NoTarget;
  if (!SafeForRequest(target.hostHeader) || !SafeForRequest(target.path)) {
    *detail = "unsafe host or path";
    return FireResult::BadTarget;
  }
  TcpConnection c;
  TcpOptions tcp;
  // Zero or a negative value uses 30 seconds.
  tcp.timeoutMs = (options.timeoutSeconds > 0 ? options.timeoutSeconds : 30) * 1000;
  tcp.tls = target.secure;
  tcp.verifyPeer = options.verifyCertificate;
  if (!c.Connect(target.host.c_str(), target.port, tcp)) {
    *detail = std::string(TcpErrorName(c.Error())) + ": " + c.ErrorDetail();
    return FireResult::Failed;
  }
  std::string request = TriggerRequestBytes(target, user, password);
  if (!c.SendAll(request.data(), request.size())) {
    *detail = "cannot send the request";
    return FireResult::Failed;
  }
  std::string reply;
  AnswerOptions read;
  read.limit = options.maxReply;
  // Each piece ReadAnswer delivers is appended to `reply`.
  AnswerEnd end = ReadAnswer(c, read, [&](const char* d, std::size_t n) { reply.append(d, n); });
  // Any bytes at all count as a reply; only an empty one fails, and the way the read ended picks
  // the text.
  if (reply.empty()) {
    *detail = end == AnswerEnd::Failed ? "no reply in time" : "empty reply";
    return FireResult::Failed;
  }
  // The whole text read is searched, so the good text may stand anywhere in it.
  if (ContainsIgnoringCase(reply, goodText)) return FireResult::Good;
  *detail = reply.substr(0, reply.find('\n'));
  return FireResult::NotGood;
}
