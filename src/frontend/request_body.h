// Reading the request body from the request's input stream.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

// The most body bytes a request may carry; also the length taken when
// CONTENT_LENGTH cannot be parsed.
constexpr std::size_t kMaxBodyLength = 100000000;

struct RequestBody {
  bool present = false;  // a CONTENT_LENGTH was given (the body may still be empty)
  std::string bytes;     // what was read, possibly less than announced
};

// Reads the body announced by `contentLength` (null: no body). Unparseable
// lengths are reported on `errors` and, like negative or too large ones, read
// as kMaxBodyLength. Memory grows with the bytes that actually arrive.
RequestBody ReadRequestBody(std::istream& in, const char* contentLength, std::ostream& errors);

// Discards whatever is left on `in`.
void DrainInput(std::istream& in);
