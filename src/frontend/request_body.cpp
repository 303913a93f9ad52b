/*
 * Reads the request body whose length CONTENT_LENGTH announces, capped at kMaxBodyLength, and can
 * discard whatever input remains. Reads start at kFirstPiece and double, so memory follows the
 * bytes that actually arrive.
 */
#include "frontend/request_body.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <ostream>

namespace {
// First read size; each later read doubles the buffer.
constexpr std::size_t kFirstPiece = 65536;

std::size_t AnnouncedLength(const char* contentLength, std::ostream& errors) {
  char* rest = nullptr;
  long long length = std::strtoll(contentLength, &rest, 10);
  // Trailing text after the digits counts as unparseable, but an empty string parses as 0 and
  // gives an empty body.
  if (*rest != '\0') {
    errors << "can't parse CONTENT_LENGTH (" << contentLength << ")\n";
    return kMaxBodyLength;
  }
  // A negative length compares as a huge unsigned number.
  return std::min(static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(kMaxBodyLength));
}
}  // namespace

RequestBody ReadRequestBody(std::istream& in, const char* contentLength, std::ostream& errors) {
  RequestBody body;
  if (contentLength == nullptr) return body;
  body.present = true;
  std::size_t wanted = AnnouncedLength(contentLength, errors);
  // With 200000 wanted, the reads are 65536, then 65536, then the remaining 68928 bytes.
  std::size_t piece = std::min(wanted, kFirstPiece);
  while (body.bytes.size() < wanted) {
    std::size_t have = body.bytes.size();
    std::size_t next = std::min(piece, wanted - have);
    body.bytes.resize(have + next);
    in.read(body.bytes.data() + have, static_cast<std::streamsize>(next));
    std::size_t got = static_cast<std::size_t>(in.gcount());
    body.bytes.resize(have + got);
    // A short read means the stream ended, and the body keeps only what arrived.
    if (got < next) break;
    piece = body.bytes.size();
  }
  return body;
}

void DrainInput(std::istream& in) {
  char discard[1024];
  // Stops at the first read that fills less than the whole buffer.
  do {
    in.read(discard, sizeof discard);
  } while (static_cast<std::size_t>(in.gcount()) == sizeof discard);
}
