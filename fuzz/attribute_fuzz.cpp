// Attribute-style parameter text (name="value" ...), as tag parameters are written.
#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  CgiParameters set;
  set.Parse(text.c_str(), true);
  // The same text is given to SetParameters on a set that Parse has already filled, so that call
  // starts from existing entries.
  set.SetParameters(text.c_str(), true);
  size_t sum = set.GetTextLength();
  for (int i = 0; i < set.GetCount(); ++i) {
    int64_t length = 0;
    const char* value = set.GetValue(i, &length);
    // The byte at length - 1 is read so that a reported length reaching past the stored value is
    // touched; strlen alone stops at the first zero byte.
    sum += std::strlen(set.GetName(i)) + std::strlen(value) + (length > 0 ? value[length - 1] : 0);
  }
  set.FindFrom("name", 0, false);
  Sink(sum);
  return 0;
}
