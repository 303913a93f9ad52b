#include "frontend/request_loop.h"

#include <fcgiapp.h>
#include <fcgio.h>

#include <iostream>

#include "frontend/request_builder.h"

namespace {
// Serves one request whose streams are installed as std::cin/cout/cerr.
void ServeRequest(CgiVariables variables) {
  RequestBody body =
      ReadRequestBody(std::cin, FCGX_GetParam("CONTENT_LENGTH", variables), std::cerr);
  DrainInput(std::cin);
  const char* path = FCGX_GetParam("PATH_TRANSLATED", variables);
  if (path == nullptr) path = FCGX_GetParam("SCRIPT_FILENAME", variables);
  WebData response = BuildResponse(path, variables, body);
  std::cout << response.headers << "\r\n\r\n" << response.body << '\n' << std::flush;
}

// Installs the request's streams as the standard streams for its lifetime.
class StreamRedirect {
 public:
  explicit StreamRedirect(FCGX_Request& request)
      : in_(request.in), out_(request.out), err_(request.err) {
    Install(&in_, &out_, &err_);
  }
  ~StreamRedirect() { Install(nullptr, nullptr, nullptr); }
  StreamRedirect(const StreamRedirect&) = delete;
  StreamRedirect& operator=(const StreamRedirect&) = delete;

 private:
  static void Install(std::streambuf* in, std::streambuf* out, std::streambuf* err) {
    // rdbuf() also clears the state a previous request may have left (eof, bad).
    std::cin.rdbuf(in);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
  }

  fcgi_streambuf in_;   // request body
  fcgi_streambuf out_;  // response to the web server
  fcgi_streambuf err_;  // the web server's error log
};
}  // namespace

int RunAcceptLoop() {
  std::streambuf* savedIn = std::cin.rdbuf();
  std::streambuf* savedOut = std::cout.rdbuf();
  std::streambuf* savedErr = std::cerr.rdbuf();
  FCGX_Init();
  FCGX_Request request;
  FCGX_InitRequest(&request, 0, 0);
  while (FCGX_Accept_r(&request) == 0) {
    StreamRedirect redirect(request);
    ServeRequest(request.envp);
  }
  std::cin.rdbuf(savedIn);
  std::cout.rdbuf(savedOut);
  std::cerr.rdbuf(savedErr);
  return 0;
}
