// URL-encoded parameter text: parsing, lookups, replacement, cloning and the
// URL coding routines.
#include <cstring>
#include <memory>
#include <string>

#include "base/cgi_parameters.h"
#include "fuzz_input.h"

namespace {
// Reads every entry so that any bad pointer or length is touched.
size_t TouchAll(const CgiParameters& set) {
  size_t sum = 0;
  for (int i = 0; i < set.GetCount(); ++i) {
    int64_t length = 0;
    const char* value = set.GetValue(i, &length);
    sum += std::strlen(set.GetName(i)) + std::strlen(value) + (length > 0 ? value[length - 1] : 0);
    if (set.Find(set.GetName(i)) == nullptr) __builtin_trap();
  }
  return sum + set.GetTextLength();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  CgiParameters set;
  // More texts than the set has room for: the extra ones must be ignored safely.
  for (int i = 0; i < 7; ++i) set.Parse(text.c_str(), false);
  Sink(TouchAll(set));
  set.FindFrom("a", 0, false);
  set.FindFrom(text.c_str(), -3, true);

  CgiParameters replaced;
  replaced.Parse("x=1&y=2", false);
  replaced.SetParameters(text.c_str(), false);
  TouchAll(replaced);

  std::unique_ptr<CgiParameters> clone(set.Clone());
  TouchAll(*clone);
  CgiParameters copy;
  copy.CopyFrom(*clone);
  TouchAll(copy);

  for (bool lowerCase : {false, true}) {
    std::string decoded = text;
    if (URLDecode(decoded.data(), lowerCase) > text.size()) __builtin_trap();
  }
  std::string encoded = URLEncode(text.c_str());
  std::string roundTrip = encoded;
  roundTrip.resize(URLDecode(roundTrip.data(), false));
  // Encoding leaves nothing for decoding to drop or merge.
  if (roundTrip != text) __builtin_trap();
  return 0;
}
