// The transport bound for script/bench: a FastCGI responder in one process and
// one thread (or THREADS threads, each accepting on the shared socket) that
// answers every request with the same bytes (the file named by its argument,
// read once), as the engine's front end answers a page: a Content-type and
// Content-Length header, then the body. It reads each request's parameters and
// body as any responder must, and does nothing else.
#include <fcgiapp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

void Serve(const std::string* headers, const std::string* body) {
  FCGX_Request request;
  if (FCGX_InitRequest(&request, 0, 0) != 0) return;
  char drain[4096];
  while (FCGX_Accept_r(&request) >= 0) {
    while (FCGX_GetStr(drain, sizeof drain, request.in) > 0) {
    }
    FCGX_PutStr(headers->data(), static_cast<int>(headers->size()), request.out);
    FCGX_PutStr(body->data(), static_cast<int>(body->size()), request.out);
    FCGX_Finish_r(&request);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int threads = argc == 3 ? std::atoi(argv[2]) : 1;
  if ((argc != 2 && argc != 3) || threads < 1) {
    std::fprintf(stderr,
                 "usage: minimal_responder BODY_FILE [THREADS] (FastCGI socket on descriptor 0)\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && body.empty()) {
    std::fprintf(stderr, "minimal_responder: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string headers = "Content-type: text/html\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n";
  if (FCGX_Init() != 0) return 1;
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(Serve, &headers, &body);
  Serve(&headers, &body);
  for (std::thread& t : pool) t.join();
  return 0;
}
