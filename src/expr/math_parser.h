// MathParser: the arithmetic evaluator with its table of 150 math variables.
// It evaluates while it parses (recursive descent, one token of look-ahead);
// there is no syntax tree. One parser belongs to one scope of one request and
// takes no lock. Variables last as long as the parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/output_stream.h"
#include "expr/math_error.h"
#include "expr/math_value.h"

// The evaluator's text for an error code ("" for codes without one).
const char* MathErrorText(int code);

class MathParser {
 public:
  static constexpr int kSlots = 150;
  static constexpr std::size_t kNameMax = 15;  // longer names are cut
  // Parentheses and function calls nested deeper than this fail as a syntax
  // error rather than exhaust the stack.
  static constexpr int kMaxDepth = 100;

  MathParser();
  MathParser(const MathParser&) = delete;
  MathParser& operator=(const MathParser&) = delete;

  // Evaluates the statements of `text`, folding its ASCII letters to lower case
  // in place. `result` receives the last statement's value (on error, what the
  // failing statement had reached) and keeps its value for an empty text.
  // Returns the error code, 0 on success.
  int Evaluate(char* text, MathValue& result);
  int LastError() const { return error_; }

  // Copies the variable `name` (ignoring ASCII case, first 15 characters) into
  // `out`; false when there is none.
  bool GetVariable(const char* name, MathValue& out) const;
  // Replaces or creates a variable; false when all slots are taken.
  bool SetVariable(const char* name, const MathValue& value);
  void DeleteVariable(const char* name);
  // Name of slot `index` (0..kSlots-1), or null for a free slot.
  const char* SlotName(int index) const;

 private:
  struct Slot {
    char name[kNameMax + 1];  // empty: free slot
    MathValue value;       // the variable's value
  };

  int FindSlot(const char* name) const;
  void Fail(int code);
  void NextToken();
  // The bytes from the scan position up to `end` become the token text.
  void TakeToken(char* end);
  void TakeWhile(bool (*belongs)(char));
  // The text up to `close` (or the end) is the token; `close` is consumed.
  void TakeDelimited(char close);
  void ReadCalendarLiteral();
  void SkipBlanks();
  bool TokenIsOperator(const char* set) const;
  void Statement(MathValue& result);
  void LeftAssociative(MathValue& result, const char* operators,
                       void (MathParser::*operand)(MathValue&));
  void Sum(MathValue& result);
  void Product(MathValue& result);
  void Power(MathValue& result);
  void Unary(MathValue& result);
  void Primary(MathValue& result);
  void Parenthesised(MathValue& result);
  void Variable(MathValue& result);
  void FunctionCall(MathValue& result);
  void Binary(char op, MathValue& left, const MathValue& right);

  Slot slots_[kSlots];   // the variable table, in slot order
  char* pos_;            // scan position
  char* start_;          // start of the expression text
  OutputStream token_;  // text of the current token
  MathKind tokenKind_;   // kind of the current token
  int16_t error_;        // last error code, 0 while none
  int depth_;            // current nesting of parentheses and calls
};
