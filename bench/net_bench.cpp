// The TCP client's answer reading from a local server: a 10 MB plain answer
// (bytes/s reported), a 1 MB answer over TLS, and a 1 MB answer whose END
// text arrives at its very end (the search must stay linear).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../tests/support/local_server.h"
#include "net/answer_reader.h"
#include "net/tcp_connection.h"

namespace {

// Reads one whole answer of `server`; returns its size.
std::size_t ReadOne(const LocalServer& server, const TcpOptions& tcp, const AnswerOptions& read) {
  TcpConnection c;
  if (!c.Connect("127.0.0.1", server.port(), tcp)) std::abort();
  std::size_t size = 0;
  ReadAnswer(c, read, [&](const char*, std::size_t n) { size += n; });
  return size;
}

LocalServer::Handler Answer(std::size_t size, const std::string& end = "") {
  auto body = std::make_shared<std::string>(std::string(size - end.size(), 'x') + end);
  return [body](ServerPeer& peer) { peer.Send(*body); };
}

void BM_PlainAnswer10MB(benchmark::State& state) {
  LocalServer server(Answer(10 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(ReadOne(server, {}, {}));
  state.SetBytesProcessed(state.iterations() * (10 << 20));
}
BENCHMARK(BM_PlainAnswer10MB)->Unit(benchmark::kMillisecond);

void BM_TlsAnswer1MB(benchmark::State& state) {
  LocalServer server(Answer(1 << 20), true);
  TcpOptions tls;
  tls.tls = true;
  tls.verifyPeer = false;
  for (auto _ : state) benchmark::DoNotOptimize(ReadOne(server, tls, {}));
}
BENCHMARK(BM_TlsAnswer1MB)->Unit(benchmark::kMillisecond);

void BM_EndMarkerAtEndOf1MB(benchmark::State& state) {
  LocalServer server([](ServerPeer& peer) {
    std::string body(1 << 20, 'x');
    body.replace(body.size() - 8, 8, "</html>!");
    for (std::size_t at = 0; at < body.size(); at += 1000) peer.Send(body.substr(at, 1000));
    peer.ReceiveUntil("never");
  });
  AnswerOptions read;
  read.end = "</html>!";
  for (auto _ : state) benchmark::DoNotOptimize(ReadOne(server, {}, read));
}
BENCHMARK(BM_EndMarkerAtEndOf1MB)->Unit(benchmark::kMillisecond);

}  // namespace
