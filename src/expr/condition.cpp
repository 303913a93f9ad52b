#include "expr/condition.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text_util.h"

namespace {

// The operator is the first of these that occurs anywhere; '=' otherwise.
constexpr char kOperatorPriority[] = "!\\~^<>";

char ChooseOperator(const char* text) {
  for (const char* op = kOperatorPriority; *op; ++op) {
    if (std::strchr(text, *op)) return *op;
  }
  return '=';
}

// A side is a number when the whole of it reads as one (leading blanks are
// accepted, trailing ones are not; an empty side never is).
bool ReadNumber(const char* side, double& value) {
  char* end = nullptr;
  value = std::strtod(side, &end);
  return end != side && *end == '\0';
}

bool IntegerMultiple(const char* left, const char* right) {
  long l = std::strtol(left, nullptr, 10);
  long r = std::strtol(right, nullptr, 10);
  return r != 0 && (r == -1 || l % r == 0);
}

bool Decide(char op, const char* left, const char* right) {
  if (op == '^') return TextFind(left, right) != nullptr;
  if (op == '~') return TextBeginsWith(left, right);
  double l = 0, r = 0;
  bool numbers = ReadNumber(left, l) && ReadNumber(right, r);
  if (op == '\\') return numbers && IntegerMultiple(left, right);
  int order = numbers ? (l < r ? -1 : l > r ? 1 : 0) : TextCompare(left, right);
  switch (op) {
    case '=':
      return numbers ? l == r : order == 0;
    case '!':
      return numbers ? l != r : order != 0;
    case '<':
      return order < 0;
    default:
      return order > 0;
  }
}

}  // namespace

bool ConditionHolds(const char* text) {
  if (!text) text = "";
  char op = ChooseOperator(text);
  const char* split = std::strchr(text, op);
  if (!split) return Decide(op, text, "");
  std::string left(text, split);
  return Decide(op, left.c_str(), split + 1);
}
