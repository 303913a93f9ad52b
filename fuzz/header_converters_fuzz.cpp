// The cookie and header-variable converters over arbitrary header text.
#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  CgiParameters cookies, headers;
  ParseCookies(text.c_str(), &cookies);
  // The same text again behind an HTTP_COOKIE: prefix, into the set the first call already filled.
  ParseCookies(("HTTP_COOKIE:" + text).c_str(), &cookies);
  ParseHeaderVariables(text.c_str(), &headers);
  size_t sum = 0;
  // Taking strlen of every name and value in both sets reads each stored pointer; Sink keeps the
  // sum so those reads stay.
  for (const CgiParameters* set : {&cookies, &headers})
    for (int i = 0; i < set->GetCount(); ++i)
      sum += std::strlen(set->GetName(i)) + std::strlen(set->GetValue(i));
  Sink(sum);
  return 0;
}
