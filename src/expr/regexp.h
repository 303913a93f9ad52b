// RegExp: the engine's own regular expressions (literals, ".", bracket
// sets, "^", "$", groups 1-9, alternation, "*", "+", "?", "\<" and "\>").
// A pattern is compiled into a compact node program sized exactly before it is
// allocated; matching backtracks leftmost-first on an explicit stack, so no
// pattern or subject can exhaust the call stack, and every search draws on a
// work budget so none can run away. One object belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// Raised by compiling or matching; what() is the failure text.
class RegExpFailure : public std::runtime_error {
 public:
  enum Kind {
    kPattern,  // the pattern does not compile
    kLimit,    // a search used up its work budget or backtracking room
    kInternal  // a broken invariant; never raised on a sound program
  };
  RegExpFailure(Kind kind, const char* text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class RegExp {
 public:
  static constexpr int kGroups = 10;                 // the whole match and groups 1 to 9
  static constexpr std::size_t kMaxProgram = 32766;  // bytes, marker included
  // Steps a new object may spend before SetWorkLimit gives another budget.
  static constexpr uint64_t kDefaultWorkLimit = 50'000'000;
  // Pending alternatives and group records one search may keep for
  // backtracking (bounds its memory).
  static constexpr std::size_t kMaxBacktrack = 1 << 20;

  // Compiles `pattern`; throws RegExpFailure (kPattern) when it is null,
  // malformed or too large.
  explicit RegExp(const char* pattern);
  RegExp(const RegExp&) = delete;
  RegExp& operator=(const RegExp&) = delete;
  virtual ~RegExp() = default;

  // Searches the NUL-terminated `subject` for the leftmost match; its first
  // character is the line start. True with the groups set, else false.
  // Throws RegExpFailure (kLimit) when the work budget runs out.
  bool Find(const char* subject, bool ignoreCase);
  // Searches again from `position`, a later point of the subject of the last
  // Find, which becomes the line start; what earlier searches learnt about
  // the subject is kept, so resuming many times stays linear.
  bool Resume(const char* position, bool ignoreCase);

  // The steps all later searches may spend together.
  void SetWorkLimit(uint64_t steps) { workLeft_ = steps; }

  // Group `n` (0: the whole match) of the last successful search; null when
  // the group took no part.
  const char* GroupStart(int n) const { return starts_[n]; }
  const char* GroupEnd(int n) const { return ends_[n]; }

 private:
  class Compiler;
  struct Choice {
    uint32_t node;         // branch to try next, or the repetition node
    uint32_t undoHeight;  // group records to keep when resuming here
    const char* input;     // input position of the alternative / repetition start
    std::size_t count;     // repetitions in force (repetition choices only)
  };
  struct Undo {
    const char** slot;  // the group start or end that was overwritten
    const char* value;  // its value before
  };

  bool Search(const char* position, bool ignoreCase);
  bool Try(const char* position);
  // The end of a match of the program at `input`, or null.
  const char* Match(const char* input);
  std::size_t Repeat(uint32_t operand, const char* input);
  // The largest count from `count` down to `min` that the node after a
  // repetition can follow, or SIZE_MAX when none.
  std::size_t UsableCount(uint32_t after, const char* input, std::size_t count,
                          std::size_t min) const;
  bool RequiredLiteralFrom(const char* position);
  void Spend(uint64_t steps);
  void SetGroup(const char** slot, const char* value);
  uint32_t Next(uint32_t node) const;

  const char* starts_[kGroups] = {};          // group starts in the subject
  const char* ends_[kGroups] = {};            // group ends (one past the last character)
  unsigned char first_ = 0;                   // every match begins with it, or 0
  bool anchored_ = false;                     // the pattern begins with "^"
  bool firstSet_ = false;                    // canStart_ is known
  bool canStart_[256] = {};                  // bytes with which a match may begin
  uint32_t must_ = 0;                         // program offset of a required literal, or 0
  std::size_t mustLength_ = 0;               // its length
  std::unique_ptr<unsigned char[]> program_;  // the compiled program
  std::size_t programSize_ = 0;

  // Match state.
  const char* lineStart_ = nullptr;  // where "^" matches
  bool ignoreCase_ = false;
  uint64_t workLeft_ = kDefaultWorkLimit;
  const char* mustFrom_ = nullptr;    // searched for the required literal from here
  const char* mustAt_ = nullptr;      // and found it here (null: not found)
  const char* subjectEnd_ = nullptr;  // the subject's terminating NUL, once known
  std::vector<Choice> choices_;
  std::vector<Undo> undo_;
};
