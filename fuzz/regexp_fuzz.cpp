// Regular expressions: the first line is the pattern, the rest the subject.
// Compiling and replacing must end without a crash, a hang beyond the work
// budget or unbounded memory, and every group must lie inside the subject.
#include <string>

#include "expr/regexp.h"
#include "expr/regexp_replace.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string pattern, subject;
  SplitFirstLine(data, size, &pattern, &subject);
  bool ignoreCase = pattern.size() % 2 == 1;
  try {
    RegExp expression(pattern.c_str());
    expression.SetWorkLimit(200'000);
    if (expression.Find(subject.c_str(), ignoreCase)) {
      const char* begin = subject.c_str();
      const char* end = begin + subject.size();
      for (int n = 0; n < RegExp::kGroups; ++n) {
        const char* start = expression.GroupStart(n);
        const char* stop = expression.GroupEnd(n);
        if ((start != nullptr && (start < begin || start > end)) ||
            (stop != nullptr && (stop < begin || stop > end))) {
          __builtin_trap();
        }
      }
    }
    std::string out;
    ReplaceMatches(expression, subject.c_str(), subject.size(), "<\\0\\1\\9\\x>", ignoreCase, out);
    Sink(out.size());
  } catch (const RegExpFailure& failure) {
    if (failure.kind() == RegExpFailure::kInternal) __builtin_trap();
  }
  return 0;
}
