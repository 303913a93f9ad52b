#include "net/answer_reader.h"

#include <cstring>
#include <string>

#include "net/tcp_connection.h"

namespace {

constexpr std::size_t kBlock = 65536;

// Feeds bytes to a search for CR LF CR LF; returns how many bytes of `data`
// belong to the header (all of them while the empty line has not been seen).
std::size_t HeaderBytes(const char* data, std::size_t size, int* matched, bool* done) {
  static const char kBlank[] = "\r\n\r\n";
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (c == kBlank[*matched]) {
      if (++*matched == 4) {
        *done = true;
        return i + 1;
      }
    } else {
      *matched = c == '\r' ? 1 : 0;
    }
  }
  return size;
}

// Finds `end` in the stream whose last bytes before `data` are `tail`;
// returns the offset in `data` just past the marker, or npos.
std::size_t MarkerEnd(std::string_view end, const std::string& tail, const char* data,
                      std::size_t size) {
  if (!tail.empty()) {
    // Occurrences that start in the tail and finish in the new bytes.
    std::string joint = tail;
    joint.append(data, size < end.size() - 1 ? size : end.size() - 1);
    std::size_t at = std::string_view(joint).find(end);
    if (at != std::string_view::npos) return at + end.size() - tail.size();
  }
  const void* hit = memmem(data, size, end.data(), end.size());
  if (!hit) return std::string::npos;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - data) + end.size();
}

// Keeps the last end.size() - 1 bytes of the stream in `tail`.
void KeepTail(std::string* tail, std::size_t keep, const char* data, std::size_t size) {
  if (size >= keep) {
    tail->assign(data + size - keep, keep);
    return;
  }
  tail->append(data, size);
  if (tail->size() > keep) tail->erase(0, tail->size() - keep);
}

}  // namespace

AnswerEnd ReadAnswer(TcpConnection& connection, const AnswerOptions& options,
                     const AnswerSink& sink) {
  std::string block(kBlock, '\0');
  bool inHeader = options.skipHeader;
  int matched = 0;
  std::string tail;
  std::size_t written = 0;
  for (;;) {
    long n = connection.Receive(block.data(), block.size());
    if (n == 0) return AnswerEnd::Closed;
    if (n < 0) return AnswerEnd::Failed;
    const char* data = block.data();
    std::size_t size = static_cast<std::size_t>(n);
    if (inHeader) {
      bool done = false;
      std::size_t skip = HeaderBytes(data, size, &matched, &done);
      data += skip;
      size -= skip;
      inHeader = !done;
      if (size == 0) continue;
    }
    std::size_t stop =
        options.end.empty() ? std::string::npos : MarkerEnd(options.end, tail, data, size);
    std::size_t take = size;
    if (stop != std::string::npos && options.endExact) {
      connection.Unread(data + stop, size - stop);
      take = stop;
    }
    bool full = take >= options.limit - written;
    if (full) take = options.limit - written;
    sink(data, take);
    written += take;
    if (stop != std::string::npos && (!full || stop <= take)) return AnswerEnd::Marker;
    if (full) return AnswerEnd::Limit;
    if (!options.end.empty()) KeepTail(&tail, options.end.size() - 1, data, size);
  }
}
