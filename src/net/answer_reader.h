// Reading a server's answer from a TcpConnection into a sink: optionally
// dropping a header that ends with an empty line (CR LF CR LF), stopping once
// a marker text has arrived, and never taking more than a byte limit. Works
// in blocks; the header end and the marker are found across block and TLS
// record boundaries, looking at each byte a bounded number of times.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

class TcpConnection;

struct AnswerOptions {
  bool skipHeader = false;        // drop everything up to the first CR LF CR LF
  std::string_view end;           // stop once this text has arrived (empty: at close)
  bool endExact = false;          // keep bytes after the marker for the next read
  std::size_t limit = 100000000;  // most bytes written to the sink
};

// How reading ended.
enum class AnswerEnd { Closed, Marker, Failed, Limit };

// Called with each run of answer bytes, in order.
using AnswerSink = std::function<void(const char* data, std::size_t size)>;

// Reads until the peer closes, the marker arrives, a receive fails or times
// out, or `limit` bytes were written.
AnswerEnd ReadAnswer(TcpConnection& connection, const AnswerOptions& options,
                     const AnswerSink& sink);
