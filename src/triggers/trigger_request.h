// The HTTP request a trigger sends: its URL split into host, port and path,
// the request bytes, and the firing over the TCP client. Knows no engine
// state.
#pragma once

#include <cstddef>
#include <string>

struct TriggerUrl {
  std::string host;        // as written, without the port
  long port = 80;          // the explicit port, else 443 when secure, else 80
  std::string hostHeader;  // host, with ":port" when the URL names one
  std::string path;        // after the "/" that ends the host, query included
  bool secure = false;     // scheme "https" in any case
};

enum class FireResult {
  Good,       // the reply holds the good text (or no good text was asked for)
  NotGood,    // a reply came, without the good text
  NoTarget,   // the URL has no host or no path: nothing is sent
  BadTarget,  // host or path hold blanks, control bytes or brackets: refused
  Failed,     // no connection, or sending failed
};

// Splits `url` ("URL:" prefixes passed over, the fragment dropped). False
// when there is no host or no path.
bool ParseTriggerUrl(const std::string& url, TriggerUrl* out);

// "GET /path HTTP/1.0", the Basic authorization of user:password, the agent
// and the host header, and the empty line.
std::string TriggerRequestBytes(const TriggerUrl& url, const std::string& user,
                                const std::string& password);

struct FireOptions {
  int timeoutSeconds = 30;         // connect and each read
  std::size_t maxReply = 1048576;  // bytes of the reply kept
  bool verifyCertificate = true;   // for https
};

// Sends the request of `url` and reads the reply until the server closes,
// the time-out passes or `maxReply` bytes arrived. `detail` receives the
// failure's text.
FireResult FireTrigger(const std::string& url, const std::string& goodText, const std::string& user,
                       const std::string& password, const FireOptions& options,
                       std::string* detail);
