/*
 * Checks MathParser on operators, functions, errors, text, dates, times and variables. Evaluate
 * runs one statement text through a parser and formats the result as a number, date or time in a
 * 64-byte buffer. When given a parser it reuses it, so variables persist between calls, while
 * ExpectCases gives each case a fresh parser. Each case fixes both the error code and the
 * formatted text, which on error is whatever the failed statement reached.
 */
#include "expr/math_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Outcome {
  int error;
  std::string text;
};

// Evaluates each statement text in turn with one parser (so variables carry
// over) and formats the last result with `kind`.
Outcome Evaluate(MathParser& parser, std::string expr, MathKind kind = kMathNumber) {
  MathValue result;
  // The result is formatted even when an error comes back, which is how the failed cases still
  // have text to compare.
  int error = parser.Evaluate(expr.data(), result);
  char buffer[64];
  FormatMathValue(result, buffer, sizeof buffer, kind, "%m/%d/%Y");
  return {error, buffer};
}

Outcome Evaluate(std::string expr, MathKind kind = kMathNumber) {
  MathParser parser;
  return Evaluate(parser, std::move(expr), kind);
}

struct Case {
  const char* expr;
  int error;
  const char* text;  // the formatted result (what the failed statement reached on error)
};

void ExpectCases(const std::vector<Case>& cases, MathKind kind = kMathNumber) {
  for (const Case& c : cases) {
    Outcome o = Evaluate(c.expr, kind);
    EXPECT_EQ(o.error, c.error) << c.expr;
    EXPECT_EQ(o.text, c.text) << c.expr;
  }
}

TEST(MathParser, OperatorsAndPrecedence) {
  ExpectCases({
      {"1+2*3", 0, "7"},
      {"10-4-3", 0, "3"},
      {"2*3+4*5", 0, "26"},
      {"(1+2)*3", 0, "9"},
      {"10/4", 0, "2.5"},
      {"1/3", 0, "0.333333333333333"},
      {"1000000*1000000000", 0, "1e+15"},
      {"0.0001", 0, "0.0001"},
      {"0.00001", 0, "1e-05"},
      {"123456789012345", 0, "123456789012345"},
      {"1+2=3", 0, "1"},
      {"(1+2)=3", 0, "1"},
      {"3=1+2", 0, "2"},
      {"3=3", 0, "1"},
      {"2!3", 0, "1"},
      {"2<3", 0, "1"},
      {"2>3", 0, "0"},
      {"2&0", 0, "0"},
      {"2&3", 0, "1"},
      {"0|0", 0, "0"},
      {"0|3", 0, "1"},
      {"1+2<4", 0, "2"},  // 1 + (2<4)
      {"2^3", 0, "8"},
      {"2^3^2", 0, "2"},
      {"-2^2", 0, "4"},
      {"2^-1", 0, "0.5"},
      {"2*3^2", 0, "18"},
      {"-5+2", 0, "-3"},
      {"+5", 0, "5"},
      {"-(-5)", 0, "5"},
      {"7.9%2.5", 0, "1"},
      {"-7%3", 0, "-1"},
      {"9\\3", 0, "1"},
      {"10\\3", 0, "0"},
      {"9.9\\3.9", 0, "1"},
      {"1.2.3", 0, "1.2"},
      {".", 0, "0"},
      {"1 2", 0, "1"},
      {"1;2", 0, "2"},
      {"1;", 0, "1"},
      {"1 ; 2 ;; 3", 0, "3"},
      {"1)2", 0, "2"},
      {"", 0, "0"},
  });
}

TEST(MathParser, FunctionsPassLibraryResultsThrough) {
  // Function names ignore case, a blank may come before "(", and a missing final ")" is accepted;
  // dividing by 0.0 still reports division by zero and keeps the left side.
  ExpectCases({
      {"sin(0)", 0, "0"},
      {"deg(rad(90))", 0, "90"},
      {"SQRT(16)", 0, "4"},
      {"sqrt(-1)", 0, "-nan"},
      {"log(0)", 0, "-inf"},
      {"log10(1000)", 0, "3"},
      {"exp(0)+abs(-2)", 0, "3"},
      {"floor(-2.5)", 0, "-3"},
      {"ceil(2.1)", 0, "3"},
      {"cos(0)*tan(0)+atan(0)+asin(0)+acos(1)", 0, "0"},
      {"sinh(0)+cosh(0)+tanh(0)", 0, "1"},
      {"sin (0)", 0, "0"},
      {"sin(1", 0, "0.841470984807897"},
      {"1/0.0", kMathDivisionByZero, "1"},
  });
}

TEST(MathParser, ErrorsStopAndKeepThePartialResult) {
  // A failed statement reports its error and keeps the value reached so far: "(1+2" ends
  // unbalanced holding 3, and in "1;2+;3" the failing second statement stops evaluation before 3.
  // Unary minus, /, %, ^ and mixed comparisons refuse text, and ~ refuses numbers.
  ExpectCases({
      {"   ", kMathEmpty, "0"},
      {";1", kMathEmpty, "0"},
      {"1+", kMathSyntax, "1"},
      {"--5", kMathSyntax, "0"},
      {"*2", kMathSyntax, "0"},
      {"1 # 2", kMathSyntax, "1"},
      {"x_1", kMathUnknownVariable, "0"},
      {"(1+2", kMathUnbalanced, "3"},
      {"()", kMathMissingArgument, "0"},
      {"5/0", kMathDivisionByZero, "5"},
      {"5%0", kMathDivisionByZero, "5"},
      {"5%0.5", kMathDivisionByZero, "5"},
      {"5\\0.5", kMathDivisionByZero, "5"},
      {"nosuch", kMathUnknownVariable, "0"},
      {"nosuch(1)", kMathUnknownFunction, "0"},
      {"sin(1,2)", kMathArgumentCount, "0"},
      {"sin(1,2,3,4)", kMathArgumentCount, "0"},
      {"sin()", kMathMissingArgument, "0"},
      {"sin(,1)", kMathMissingArgument, "0"},
      {"x==5", kMathSyntax, "0"},
      {"1;2+;3", kMathSyntax, "2"},
      {"5~5", kMathWrongKind, "5"},
      {"-\"a\"", kMathWrongKind, "0"},
      {"\"a\"/2", kMathWrongKind, "0"},
      {"2%\"a\"", kMathWrongKind, "2"},
      {"2^\"a\"", kMathWrongKind, "2"},
      {"\"a\"^2", kMathWrongKind, "0"},
      {"\"a\"=2", kMathWrongKind, "0"},
  });
}

TEST(MathParser, TextValues) {
  // Text compares ignoring case, ^ tests containment and ~ a prefix; a text result formats as 0 in
  // number form, and + with a text side gives the number side.
  ExpectCases({
      {"\"abc\"=\"ABC\"", 0, "1"},
      {"\"abcdef\"^\"CD\"", 0, "1"},
      {"\"abcdef\"~\"ab\"", 0, "1"},
      {"\"abc\"~\"x\"", 0, "0"},
      {"\"abc\"<\"abd\"", 0, "1"},
      {"\"b\">\"abc\"", 0, "1"},
      {"\"a\"!\"a\"", 0, "0"},
      {"\"a\"&\"\"", 0, "0"},
      {"\"a\"|\"\"", 0, "1"},
      {"\"abc\"", 0, "0"},
      {"\"abc\"+2", 0, "2"},
      {"2+\"abc\"", 0, "2"},
      {"\"\"", 0, "0"},
      {"\"unterminated", 0, "0"},
  });
  // In text form the result is lowercased.
  EXPECT_EQ(Evaluate("\"Mixed Case\"", kMathText).text, "mixed case");
}

TEST(MathParser, DatesAndTimes) {
  ExpectCases(
      {
          {"{d12/25/2008}+7", 0, "01/01/2009"},
          {"{12/25/2008}+{d0/7/0}", 0, "01/01/2009"},
          {"{d12/25/2008}-{d12/1/2008}", 0, "01/24/0"},
          {"{d12.25.2008}", 0, "12/25/2008"},
          {"{D12/25/2008}", 0, "12/25/2008"},
          {"{d2/30/2008}+{d0/0/0}", 0, "03/01/2008"},
          {"{d1/31/2008}+{d1/0/0}", 0, "03/02/2008"},
          {"733766", 0, "12/25/2008"},
          {"{d12/25/2008}-{d0/0/001}", 0, "12/25/2007"},
          {"{d12/25/2008}+-{d0/7/0}", 0, "12/18/2008"},
      },
      kMathDate);
  ExpectCases(
      {
          {"{23:00}+{2:00}", 0, "01:00:00"},
          {"{1:00}-{2:00}", 0, "23:00:00"},
          {"{12.25.2008}", 0, "12:58:28"},
          {"{dt1:30 pm}", 0, "13:30:00"},
          {"{10:00}/{2:00}", 0, "05:00:00"},
          {"{10:30:50}%{4:7:0}", 0, "02:02:00"},
          {"3661", 0, "01:01:01"},
          {"-1", 0, "23:59:59"},
      },
      kMathTime);
  ExpectCases({
      {"{d12/25/2008}", 0, "733766"},
      {"{d1/1/2000}", 0, "730485"},
      {"{23:00}+{2:00}", 0, "3600"},
      {"{d12/1/2008}-{d12/25/2008}", 0, "-24"},
      {"{d12/25/2008}<{d12/26/2008}", 0, "1"},
      {"{d12/25/2008}\\1", 0, "0"},
      {"{1:00}*2", 0, "7200"},
      {"{dnot a date}", 0, "0"},
  });
}

TEST(MathParser, DateAndTimeAlgebraStaysBounded) {
  // Products of whole dates leave the calendar; they stay plain numbers.
  ExpectCases({
      {"{d1/1/2000}*{d1/1/2000}", 0, "533608335225"},
  });
  // Values far outside the calendar and the clock, formatted as a number, a
  // date and a time: each ends in a bounded text, never in a fault.
  struct Hostile {
    const char* expr;
    int error;
    const char *number, *date, *time;
  } hostile[] = {
      {"-{d12/25/2008}", 0, "-733766", "11/05/-2010", "12:10:34"},
      {"{d32767/32767/32767}*{d0/32767/0}", 0, "-30", "12/01/-1", "23:59:30"},
      {"{99999999:99999:99999}*{9999:9999:9999}", 0, "53373", "02/17/146", "14:49:33"},
      {"10^300", 0, "1e+300", "11/30/-1", "17:36:00"},
      {"-(10^300)", 0, "-1e+300", "11/30/-1", "06:24:00"},
      {"0/0*{1:0}", kMathDivisionByZero, "0", "12/31/-1", "00:00:00"},
  };
  for (const Hostile& h : hostile) {
    const std::pair<MathKind, const char*> formats[] = {
        {kMathNumber, h.number}, {kMathDate, h.date}, {kMathTime, h.time}};
    for (const auto& [kind, text] : formats) {
      Outcome o = Evaluate(h.expr, kind);
      EXPECT_EQ(o.error, h.error) << h.expr;
      EXPECT_EQ(o.text, text) << h.expr << " as kind " << kind;
    }
  }
}

TEST(MathParser, VariablesPersistAndFold) {
  MathParser p;
  EXPECT_EQ(Evaluate(p, "x=5").text, "5");
  // Names ignore case, so X reads the x set above.
  EXPECT_EQ(Evaluate(p, "X*2").text, "10");
  EXPECT_EQ(Evaluate(p, "(y=3)+x").text, "8");
  EXPECT_EQ(Evaluate(p, "y").text, "3");
  // An assignment with nothing after "=" deletes the variable, as the next line shows.
  EXPECT_EQ(Evaluate(p, "x=").text, "0");
  EXPECT_EQ(Evaluate(p, "x").error, kMathUnknownVariable);
  EXPECT_EQ(Evaluate(p, "s=\"Hi\"; (s)=\"hi\"").text, "1");
  // Names keep only 15 characters, so this and the next name refer to one variable: 4 + 1 = 5.
  EXPECT_EQ(Evaluate(p, "abcdefghijklmnopqrst=4").text, "4");
  EXPECT_EQ(Evaluate(p, "abcdefghijklmnoXYZ+1").text, "5");
  // An assignment whose statement fails does not happen; inner ones stay.
  EXPECT_EQ(Evaluate(p, "z=(w=2)+nosuch").error, kMathUnknownVariable);
  EXPECT_EQ(Evaluate(p, "w").text, "2");
  EXPECT_EQ(Evaluate(p, "z").error, kMathUnknownVariable);
  MathValue v;
  ASSERT_TRUE(p.GetVariable("ABCDEFGHIJKLMNO", v));
  EXPECT_EQ(v.value, 4);
  // x's slot, freed by "x=", went to the next new variable.
  EXPECT_STREQ(p.SlotName(0), "s");
  EXPECT_STREQ(p.SlotName(1), "y");
  EXPECT_STREQ(p.SlotName(2), "abcdefghijklmno");
  // Slot 5 holds no variable, so its name is null.
  EXPECT_EQ(p.SlotName(5), nullptr);
}

TEST(MathParser, TableHoldsOneHundredFiftyVariables) {
  MathParser p;
  // Fills every slot with v0 upward; after that a new name fails, while existing ones can still be
  // reassigned, and "v3=" frees a slot for "extra".
  for (int i = 0; i < MathParser::kSlots; ++i) {
    ASSERT_EQ(Evaluate(p, "v" + std::to_string(i) + "=" + std::to_string(i)).error, 0) << i;
  }
  EXPECT_EQ(Evaluate(p, "extra=1").error, kMathTooManyVariables);
  EXPECT_EQ(Evaluate(p, "v77=1000").error, 0);
  // 1000 from the reassignment plus 149.
  EXPECT_EQ(Evaluate(p, "v77+v149").text, "1149");
  EXPECT_EQ(Evaluate(p, "v3=;extra=2;extra").text, "2");
}

TEST(MathParser, NestingIsBounded) {
  // kMaxDepth parentheses around 1 still evaluate; one more level, whether of parentheses or of
  // calls, is a syntax error.
  std::string deep(MathParser::kMaxDepth, '(');
  deep += "1" + std::string(MathParser::kMaxDepth, ')');
  EXPECT_EQ(Evaluate(deep).text, "1");
  EXPECT_EQ(Evaluate("(" + deep + ")").error, kMathSyntax);
  std::string calls;
  for (int i = 0; i <= MathParser::kMaxDepth; ++i) calls += "abs(";
  EXPECT_EQ(Evaluate(calls + "1").error, kMathSyntax);
}

TEST(MathParser, ErrorTexts) {
  EXPECT_STREQ(MathErrorText(kMathDivisionByZero), "Division by zero");
  EXPECT_STREQ(MathErrorText(kMathArgumentCount), "Wrong number of arguments to function");
  EXPECT_STREQ(MathErrorText(kMathWrongKind), "");
}

}  // namespace
