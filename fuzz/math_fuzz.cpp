// Any expression text, evaluated twice by one parser (so variables from the
// first run meet the second) and formatted in every output kind, must end
// without a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expr/math_parser.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MathParser parser;
  std::string text = InputText(data, size);
  for (int run = 0; run < 2; ++run) {
    std::string copy = text;
    MathValue result;
    parser.Evaluate(copy.data(), result);
    char buffer[30];
    for (MathKind kind : {kMathNumber, kMathDate, kMathTime, kMathText}) {
      FormatMathValue(result, buffer, sizeof buffer, kind, "%m/%d/%Y");
    }
  }
  return 0;
}
