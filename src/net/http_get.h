// One HTTP GET over TcpConnection: http:// and https:// URLs (host, optional
// port, path), an HTTP/1.0 request with a Host header, the answer's header
// checked for a 2xx status and dropped. TLS verifies the server's certificate
// and name. Stateless: callers on any thread.
#pragma once

#include <cstddef>
#include <string>

struct HttpGetOptions {
  int timeoutMs = 30000;             // connect, and each send or receive
  std::size_t maxBytes = 100000000;  // most body bytes accepted
};

// Fetches `url` into `body`; on a bad URL, a failed connection, a non-2xx
// status, a time-out or a body over the cap returns false with a message
// naming the URL in `error`.
bool HttpGet(const std::string& url, const HttpGetOptions& options, std::string& body,
             std::string& error);
