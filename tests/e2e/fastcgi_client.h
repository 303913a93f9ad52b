// A minimal FastCGI client for the end-to-end tests: one responder request
// per connection, as a web server sends it.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct FastCgiRequest {
  std::vector<std::pair<std::string, std::string>> params;  // CGI variables, in order
  std::string stdinBytes;                                   // request body
  bool endStdin = true;         // false: stop after the body bytes and close the sending side
  bool keepConnection = false;  // ask the engine to keep the connection open after the answer
};

struct FastCgiResult {
  bool completed = false;  // an end-request record arrived
  std::string error;       // what went wrong when not completed
  std::string stdoutBytes;
  std::string stderrBytes;
  unsigned appStatus = 0;
};

// Connects to the UNIX socket `path`, sends `request` and reads the answer,
// waiting at most `timeoutMs` for each piece.
FastCgiResult SendFastCgi(const std::string& path, const FastCgiRequest& request, int timeoutMs);

// The two halves of SendFastCgi, for a request left open while others run:
// StartFastCgi connects and sends (without closing the sending side), and
// returns the connection or -1 (with `error`); FinishFastCgi closes the
// sending side when the request asked for it, reads the answer and closes the
// connection.
int StartFastCgi(const std::string& path, const FastCgiRequest& request, std::string* error);
FastCgiResult FinishFastCgi(int fd, const FastCgiRequest& request, int timeoutMs);
// Sends `request` on the open connection `fd` (one kept after an earlier
// answer); false with `error` when that fails.
bool SendRequestOn(int fd, const FastCgiRequest& request, std::string* error);
// Reads the answer to a request sent on `fd` and leaves the connection open
// (for requests with keepConnection).
FastCgiResult ReadFastCgiAnswer(int fd, int timeoutMs);
