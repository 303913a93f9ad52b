/*
 * Evaluates semicolon-separated statements by recursive descent with one token of lookahead:
 * NextToken fills token_ and tokenKind_ from the text at pos_ and leaves pos_ on the next
 * non-blank character, and Statement, Sum, Product, Power, Unary and Primary each consume what
 * they recognise and leave the following token in place. Values combine through ApplyMathOperator
 * and NegateMathValue. Fail keeps the first error code, which later steps check before going on.
 * Variables live in a fixed table of named slots; functions come from a fixed table of
 * one-argument numeric calls.
 */
#include "expr/math_parser.h"

#include <cmath>
#include <cstring>

#include "base/text_util.h"
#include "expr/math_operators.h"

namespace {

constexpr std::size_t kTokenCapacity = 32;
constexpr double kPi = 3.141592653589793;

// deg(kPi) is 180 and rad(180) is kPi.
double Degrees(double x) { return x * 180 / kPi; }
double Radians(double x) { return x * kPi / 180; }

struct MathFunction {
  const char* name;
  double (*call)(double);
};

// Every function takes exactly one argument.
const MathFunction kFunctions[] = {
    {"sin", [](double x) { return std::sin(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"asin", [](double x) { return std::asin(x); }},
    {"acos", [](double x) { return std::acos(x); }},
    {"atan", [](double x) { return std::atan(x); }},
    {"sinh", [](double x) { return std::sinh(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"log", [](double x) { return std::log(x); }},
    {"log10", [](double x) { return std::log10(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"floor", [](double x) { return std::floor(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"abs", [](double x) { return std::fabs(x); }},
    {"deg", Degrees},
    {"rad", Radians},
};
constexpr int kFunctionArguments = 1;
// There are more slots than the one argument a function takes, so extra arguments are still read
// and then reported as a wrong count.
constexpr int kArgumentSlots = 3;

const MathFunction* FindFunction(const char* name) {
  for (const MathFunction& f : kFunctions) {
    if (TextCompare(f.name, name) == 0) return &f;
  }
  return nullptr;
}

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// After the first letter a name may hold digits and periods, as in "log10".
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '.'; }
// A number token takes every digit and period, so "1.2.3" is one token.
bool IsNumberChar(char c) { return IsDigit(c) || c == '.'; }
// `c` is one of `set` (a short literal; a plain loop beats a library call).
bool InSet(char c, const char* set) {
  for (; *set; ++set) {
    if (*set == c) return true;
  }
  return false;
}

// Parentheses and the comma are one-character operator tokens too.
bool IsOperatorChar(char c) { return c != '\0' && InSet(c, "!%&()*+,-/<=>\\^|~"); }

char FoldedByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void FoldToLower(char* p) {
  for (; *p; ++p) *p = FoldedByte(*p);
}

// Compares two variable names as the table stores them: the first kNameMax
// characters, ignoring ASCII case.
bool SameName(const char* stored, const char* name) {
  return FoldedByte(stored[0]) == FoldedByte(name[0]) &&
         TextCompareN(stored, name, MathParser::kNameMax) == 0;
}

}  // namespace

const char* MathErrorText(int code) {
  static const char* const kTexts[] = {"",
                                       "Syntax error",
                                       "Unbalanced parenthesis",
                                       "Division by zero",
                                       "Unknown variable",
                                       "Maximum variables exceeded",
                                       "Unrecognized function",
                                       "Wrong number of arguments to function",
                                       "Missing an argument",
                                       "Empty expression"};
  constexpr int kCount = sizeof(kTexts) / sizeof(kTexts[0]);
  // The code indexes the table; 0 and codes past its last entry give empty text.
  return code >= 0 && code < kCount ? kTexts[code] : "";
}

MathParser::MathParser()
    : pos_(nullptr),
      start_(nullptr),
      token_(kTokenCapacity),
      tokenKind_(kMathNone),
      error_(kMathOk),
      depth_(0) {
  for (Slot& s : slots_) s.name[0] = '\0';
}

int MathParser::FindSlot(const char* name) const {
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].name[0] && SameName(slots_[i].name, name)) return i;
  }
  return -1;
}

bool MathParser::GetVariable(const char* name, MathValue& out) const {
  int i = FindSlot(name);
  if (i < 0) return false;
  out = slots_[i].value;
  return true;
}

bool MathParser::SetVariable(const char* name, const MathValue& value) {
  // Deleting first keeps each name in at most one slot and frees room for it, so false means a new
  // name met a full table.
  DeleteVariable(name);
  for (Slot& s : slots_) {
    if (s.name[0] == '\0') {
      BoundedCopy(s.name, name, kNameMax);
      s.value = value;
      return true;
    }
  }
  return false;
}

void MathParser::DeleteVariable(const char* name) {
  int i = FindSlot(name);
  if (i >= 0) slots_[i].name[0] = '\0';
}

const char* MathParser::SlotName(int index) const {
  // Null for an index out of range or a free slot, so callers can walk 0 to kSlots-1.
  if (index < 0 || index >= kSlots || slots_[index].name[0] == '\0') return nullptr;
  return slots_[index].name;
}

void MathParser::Fail(int code) {
  // A 0 from a successful operator leaves error_ as it is.
  if (error_ == kMathOk) error_ = static_cast<int16_t>(code);
}

int MathParser::Evaluate(char* text, MathValue& result) {
  pos_ = start_ = text;
  error_ = kMathOk;
  depth_ = 0;
  // Folding once up front is the same as folding the rest before each
  // statement: nothing else changes the text.
  FoldToLower(text);
  // The text is changed in place and must be writable; result ends as the value of the last
  // statement, each statement starting from 0.
  while (*pos_ != '\0') {
    result.SetNumber(0);
    NextToken();
    if (error_) return error_;
    // Text made only of blanks gives kMathEmpty; an empty string literal is a text token of size 0
    // and passes.
    if (token_.GetSize() == 0 && tokenKind_ != kMathText) {
      Fail(kMathEmpty);
      return error_;
    }
    Statement(result);
    if (error_) return error_;
    while (IsBlank(*pos_) || *pos_ == ';') ++pos_;
  }
  return error_;
}

void MathParser::SkipBlanks() {
  while (IsBlank(*pos_)) ++pos_;
}

void MathParser::NextToken() {
  token_.Reset();
  tokenKind_ = kMathNone;
  // A ';' yields no token, ending the statement; Evaluate then skips it.
  if (error_ || *pos_ == ';') return;
  SkipBlanks();
  char c = *pos_;
  if (c == '\0') return;
  // Operators are single characters, so "<=" is read as '<' then '='.
  if (IsOperatorChar(c)) {
    tokenKind_ = kMathOperator;
    TakeToken(pos_ + 1);
  } else if (c == '"') {
    tokenKind_ = kMathText;
    ++pos_;
    // An unclosed string runs to the end of the text.
    TakeDelimited('"');
  } else if (c == '{') {
    ReadCalendarLiteral();
  } else if (IsDigit(c) || c == '.') {
    tokenKind_ = kMathNumber;
    TakeWhile(IsNumberChar);
  } else if (IsLetter(c)) {
    tokenKind_ = kMathName;
    TakeWhile(IsNameChar);
  } else {
    token_.Put(c);
    return Fail(kMathSyntax);
  }
  // Skipping trailing blanks lets Statement and Primary look at *pos_ for '=' and '(' past any
  // spaces.
  SkipBlanks();
}

void MathParser::TakeToken(char* end) {
  token_.Write(pos_, static_cast<std::size_t>(end - pos_));
  pos_ = end;
}

void MathParser::TakeWhile(bool (*belongs)(char)) {
  char* end = pos_;
  while (belongs(*end)) ++end;
  TakeToken(end);
}

void MathParser::TakeDelimited(char close) {
  char* end = pos_;
  while (*end && *end != close) ++end;
  TakeToken(end);
  if (*pos_) ++pos_;
}

// {d...} is a date, {dt...} a time; without the letter a ':' or '.' in the
// text makes a time, so a dotted date needs the d.
void MathParser::ReadCalendarLiteral() {
  ++pos_;
  if (*pos_ == 'd' || *pos_ == 'D') {
    tokenKind_ = kMathDate;
    ++pos_;
    if (*pos_ == 't' || *pos_ == 'T') {
      tokenKind_ = kMathTime;
      ++pos_;
    }
  }
  TakeDelimited('}');
  // A d or dt prefix decides; otherwise "{12:30}" is a time and "{12/25/2008}" a date.
  if (tokenKind_ != kMathNone) return;
  const char* text = token_.GetText();
  tokenKind_ = std::strpbrk(text, ":.") ? kMathTime : kMathDate;
}

bool MathParser::TokenIsOperator(const char* set) const {
  return tokenKind_ == kMathOperator && InSet(token_.Data()[0], set);
}

void MathParser::Statement(MathValue& result) {
  // A name directly followed by '=' always assigns, so "x = 3" sets x while "3 = x" compares.
  if (tokenKind_ != kMathName || *pos_ != '=') return Sum(result);
  char name[kNameMax + 1];
  // The name is copied because the following NextToken calls overwrite token_.
  BoundedCopy(name, token_.GetText(), kNameMax);
  NextToken();  // the '='
  NextToken();
  if (error_) return;
  // Nothing after the '=' deletes the variable, as in "x =;" or "x =" at the end.
  if (tokenKind_ == kMathNone) {
    DeleteVariable(name);
    return;
  }
  Sum(result);
  if (!error_ && !SetVariable(name, result)) Fail(kMathTooManyVariables);
}

void MathParser::LeftAssociative(MathValue& result, const char* operators,
                                 void (MathParser::*operand)(MathValue&)) {
  (this->*operand)(result);
  // Left to right: "8-3-2" is (8-3)-2 = 3.
  while (!error_ && TokenIsOperator(operators)) {
    char op = token_.Data()[0];
    NextToken();
    MathValue right;
    (this->*operand)(right);
    if (error_) return;
    Fail(ApplyMathOperator(op, result, right));
  }
}

void MathParser::Sum(MathValue& result) { LeftAssociative(result, "+-", &MathParser::Product); }

// Comparisons and logic bind as tightly as multiplication.
void MathParser::Product(MathValue& result) {
  // "1+2=3" gives 1+(2=3) = 1, while "2*3=6" gives (2*3)=6, which is 1.
  LeftAssociative(result, "*/%\\=!<>&|~", &MathParser::Power);
}

void MathParser::Power(MathValue& result) {
  Unary(result);
  if (error_ || !TokenIsOperator("^")) return;
  NextToken();
  MathValue right;
  // The exponent goes through Unary, so "2^-1" is 0.5.
  Unary(right);
  if (!error_) Fail(ApplyMathOperator('^', result, right));
}

void MathParser::Unary(MathValue& result) {
  // The sign binds tighter than '^': "-2^2" is (-2)^2 = 4. Only one sign is taken, so "--2" ends
  // in a syntax error.
  char sign = TokenIsOperator("+-") ? token_.Data()[0] : '\0';
  if (sign) NextToken();
  Primary(result);
  if (!error_ && sign == '-') Fail(NegateMathValue(result));
}

void MathParser::Primary(MathValue& result) {
  if (error_) return;
  switch (tokenKind_) {
    case kMathNumber:
    case kMathDate:
    case kMathTime:
    case kMathText:
      result.SetFromLiteral(token_.GetText(), token_.GetSize(), tokenKind_);
      NextToken();
      return;
    case kMathName:
      // *pos_ is already past blanks, so "sin (1)" is a call too.
      return *pos_ == '(' ? FunctionCall(result) : Variable(result);
    default:
      if (TokenIsOperator("(")) return Parenthesised(result);
      // This also catches a missing operand, as in "3+", where the token after '+' is empty.
      Fail(kMathSyntax);
  }
}

void MathParser::Parenthesised(MathValue& result) {
  // depth_ is restored only on success; Evaluate resets it on each call.
  if (++depth_ > kMaxDepth) return Fail(kMathSyntax);
  NextToken();
  if (TokenIsOperator(")")) return Fail(kMathMissingArgument);
  // A full Statement, so "(x=2)" assigns inside the parentheses.
  Statement(result);
  if (error_) return;
  // Reached for "(1" or "(1 2)", where the inner statement stops before a ')'.
  if (!TokenIsOperator(")")) return Fail(kMathUnbalanced);
  --depth_;
  NextToken();
}

void MathParser::Variable(MathValue& result) {
  if (!GetVariable(token_.GetText(), result)) return Fail(kMathUnknownVariable);
  NextToken();
}

void MathParser::FunctionCall(MathValue& result) {
  const MathFunction* f = FindFunction(token_.GetText());
  if (!f) return Fail(kMathUnknownFunction);
  if (++depth_ > kMaxDepth) return Fail(kMathSyntax);
  MathValue args[kArgumentSlots];
  int count = 0;
  // Moves from the name to the '(' token; the loop's NextToken then reads the first argument.
  NextToken();  // the '('
  do {
    NextToken();
    // An empty argument, as in "sin()" or "sin(1,)", is a missing argument.
    if (TokenIsOperator("),")) return Fail(kMathMissingArgument);
    args[count].SetNumber(0);
    Statement(args[count++]);
    if (error_) return;
  } while (TokenIsOperator(",") && count < kArgumentSlots);
  --depth_;
  NextToken();  // normally the ')'; not checked
  if (error_) return;
  // "sin(1,2,3,4)" stops reading at three arguments and still fails here with count 3.
  if (count != kFunctionArguments) {
    token_.Reset();
    token_.WriteText(f->name);
    return Fail(kMathArgumentCount);
  }
  // Only the first argument's numeric value is passed; the result is always a plain number.
  result.SetNumber(f->call(args[0].value));
}
