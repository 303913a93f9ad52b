// Multipart form data: the first input line is the boundary, the rest the body.
#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string boundary, body;
  SplitFirstLine(data, size, &boundary, &body);
  OutputStream stream(body.size() + 10);
  stream.Write(body.data(), body.size());
  CgiParameters set;
  set.ParseMultipart(stream, boundary.c_str());
  size_t sum = 0;
  for (int i = 0; i < set.GetCount(); ++i) {
    int64_t length = 0;
    const char* value = set.GetValue(i, &length);
    if (length < 0 || static_cast<size_t>(length) > body.size()) __builtin_trap();
    // Touch the whole value: it may hold zero bytes.
    for (int64_t k = 0; k < length; ++k) sum += static_cast<unsigned char>(value[k]);
    sum += std::strlen(set.GetName(i));
  }
  set.FindFrom("name=", 0, false);
  Sink(sum);
  return 0;
}
