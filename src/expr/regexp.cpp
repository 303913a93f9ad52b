/*
 * Compiles a pattern into a byte program and runs it against NUL-terminated subjects. The Compiler
 * walks the pattern twice, once counting bytes and once writing nodes that link to each other by
 * relative offsets. The constructor then derives start hints from the program: a first byte, a set
 * of starting bytes, anchoring, or a longest required literal. Find and Resume try candidate
 * positions and run Match at each one; Match is an iterative backtracking loop with a stack of
 * pending alternatives and an undo log of group positions. Work and backtracking are bounded, and
 * each error the code detects is thrown as a RegExpFailure.
 */
#include "expr/regexp.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "base/text_util.h"

namespace {

// Program layout: the marker, then nodes of one code byte, a 16-bit offset to
// the next node (high byte first, 0: none; counted backwards for kBack) and an
// operand for some codes.
constexpr unsigned char kMarker = 156;
enum Code : unsigned char {
  kEnd = 0,      // success
  kBol = 1,      // the line start
  kEol = 2,      // the end of the subject
  kAny = 3,      // any character
  kAnyOf = 4,    // one character of the NUL-terminated set
  kAnyBut = 5,   // one character not in the set
  kBranch = 6,   // an alternative; the next branch is the next one to try
  kBack = 7,     // leads back to an earlier node
  kExactly = 8,  // a NUL-terminated literal
  kNothing = 9,  // the empty string
  kStar = 10,    // zero or more of the simple node that follows
  kPlus = 11,    // one or more of it
  kWordStart = 12,
  kWordEnd = 13,
  kOpen = 20,   // 21..29: group n starts here
  kClose = 30,  // 31..39: group n ends here
};
// Bytes in a node's header; an operand, if any, starts this far after the node.
constexpr std::size_t kNodeSize = 3;

// Compile flags of a piece.
constexpr int kWorst = 0;
constexpr int kHasWidth = 1;  // never matches the empty string
constexpr int kSimple = 2;    // one character: a star or plus node can repeat it
constexpr int kSpStart = 4;   // begins with "*" or "?"

// Characters that end a literal run; a newline separates alternatives just as '|' does.
const char* const kMeta = "^$.[()|\n";

bool IsWordChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

unsigned char Fold(unsigned char c) {
  return static_cast<unsigned char>(LowerChar(static_cast<char>(c)));
}

bool IsRepetition(char c) { return c == '*' || c == '+' || c == '?'; }

// Errors leave by exception, so compile and match code never continue after calling this.
[[noreturn]] void Fail(RegExpFailure::Kind kind, const char* text) {
  throw RegExpFailure(kind, text);
}

[[noreturn]] void PatternFail(const char* text) { Fail(RegExpFailure::kPattern, text); }

}  // namespace

// Two passes over the pattern: the first only counts bytes, the second writes
// the program into a buffer of exactly that size.
class RegExp::Compiler {
 public:
  // Size must run before Write, and Write needs a buffer of at least that size; both passes parse
  // the same pattern the same way, so the counts agree.
  explicit Compiler(const char* pattern) : pattern_(pattern) {}

  std::size_t Size() {
    Start(nullptr);
    int flags;
    Expression(false, &flags);
    return size_;
  }

  int Write(unsigned char* program) {
    Start(program);
    int flags;
    Expression(false, &flags);
    return flags;
  }

 private:
  // The marker sits at offset 0, so no node starts there and a link of 0 can mean that there is no
  // next node.
  void Start(unsigned char* program) {
    parse_ = pattern_;
    groups_ = 1;
    program_ = program;
    size_ = 0;
    Emit(kMarker);
  }

  bool Sizing() const { return program_ == nullptr; }

  void Emit(unsigned char byte) {
    if (!Sizing()) program_[size_] = byte;
    ++size_;
  }

  uint32_t Node(unsigned char code) {
    uint32_t at = static_cast<uint32_t>(size_);
    Emit(code);
    Emit(0);
    Emit(0);
    return at;
  }

  // Puts a node in front of the operand that starts at `operand`.
  void Insert(unsigned char code, uint32_t operand) {
    // Shifts the operand and everything emitted after it three bytes up; links inside the moved
    // block are relative, so they stay valid.
    if (!Sizing()) {
      std::memmove(program_ + operand + kNodeSize, program_ + operand, size_ - operand);
      program_[operand] = code;
      program_[operand + 1] = 0;
      program_[operand + 2] = 0;
    }
    size_ += kNodeSize;
  }

  // Reads the 16-bit link; kBack links point backward and all others point forward.
  uint32_t NextOf(uint32_t node) const {
    uint32_t offset = (program_[node + 1] << 8) | program_[node + 2];
    if (offset == 0) return 0;
    return program_[node] == kBack ? node - offset : node + offset;
  }

  // Links the last node of the chain starting at `node` to `target`.
  void Tail(uint32_t node, uint32_t target) {
    // The sizing pass has no bytes to walk, and link values do not change the count.
    if (Sizing()) return;
    for (uint32_t next = NextOf(node); next != 0; next = NextOf(node)) node = next;
    uint32_t offset = program_[node] == kBack ? node - target : target - node;
    program_[node + 1] = static_cast<unsigned char>(offset >> 8);
    program_[node + 2] = static_cast<unsigned char>(offset);
  }

  // Tail of the operand chain of a branch node; nothing for other nodes.
  void OperandTail(uint32_t node, uint32_t target) {
    // A branch's operand starts right after it, so its chain is reached at node + kNodeSize.
    if (Sizing() || program_[node] != kBranch) return;
    Tail(node + kNodeSize, target);
  }

  // One or more alternatives; in parentheses when `group`.
  uint32_t Expression(bool group, int* flags) {
    *flags = kHasWidth;
    uint32_t result = 0;
    int number = 0;
    // Groups are numbered from 1 in the order their '(' appears; slot 0 is filled by Try with the
    // whole match.
    if (group) {
      if (groups_ >= kGroups) PatternFail("CHSRegExp: reg: too many ()");
      number = groups_++;
      result = Node(static_cast<unsigned char>(kOpen + number));
    }
    int branchFlags;
    uint32_t branch = Alternative(&branchFlags);
    if (result != 0) {
      Tail(result, branch);
    } else {
      result = branch;
    }
    for (;;) {
      // The expression can match empty if any of its alternatives can, and it starts with * or ?
      // if any of them does.
      if (!(branchFlags & kHasWidth)) *flags &= ~kHasWidth;
      *flags |= branchFlags & kSpStart;
      if (*parse_ != '|' && *parse_ != '\n') break;
      ++parse_;
      branch = Alternative(&branchFlags);
      Tail(result, branch);
    }
    uint32_t ender = Node(static_cast<unsigned char>(group ? kClose + number : kEnd));
    Tail(result, ender);
    // Every branch on the chain has its operand's last node linked to the same ender, so each
    // alternative continues after the expression when it succeeds.
    if (!Sizing()) {
      for (uint32_t node = result; node != 0; node = NextOf(node)) OperandTail(node, ender);
    }
    if (group) {
      if (*parse_ != ')') PatternFail("CHSRegExp: reg: unmatched ()");
      ++parse_;
    } else if (*parse_ != '\0') {
      PatternFail("CHSRegExp: reg: unmatched ()");  // only a stray ")" stops the top level
    }
    return result;
  }

  uint32_t Alternative(int* flags) {
    *flags = kWorst;
    // Each alternative begins with a branch node whose operand is the chain of its pieces.
    uint32_t result = Node(kBranch);
    uint32_t chain = 0;
    while (*parse_ != '\0' && *parse_ != '|' && *parse_ != '\n' && *parse_ != ')') {
      int pieceFlags;
      uint32_t latest = Piece(&pieceFlags);
      *flags |= pieceFlags & kHasWidth;
      if (chain == 0) {
        *flags |= pieceFlags & kSpStart;
      } else {
        Tail(chain, latest);
      }
      chain = latest;
    }
    // An empty alternative, as in "a|" or "()", gets a Nothing node so the branch still has an
    // operand to link.
    if (chain == 0) Node(kNothing);
    return result;
  }

  uint32_t Piece(int* flags) {
    int atomFlags;
    uint32_t result = Atom(&atomFlags);
    char op = *parse_;
    if (!IsRepetition(op)) {
      *flags = atomFlags;
      return result;
    }
    // Repeating with * or + something that can match empty is refused, as in "(a?)*" or "^*".
    if (!(atomFlags & kHasWidth) && op != '?') {
      PatternFail("CHSRegExp: regpiece: *+ operand could be empty");
    }
    *flags = op != '+' ? (kWorst | kSpStart) : (kWorst | kHasWidth);
    // A simple atom repeats in place through a star or plus node; anything else is rewritten into
    // branches with a back link.
    if (op == '*' && (atomFlags & kSimple)) {
      Insert(kStar, result);
    } else if (op == '*') {
      // x* becomes a branch over (x, back to the branch) or nothing.
      Insert(kBranch, result);
      // The end of x links to a new back node and the back node to the branch; the branch's next
      // becomes a second branch whose operand and next are one Nothing node.
      OperandTail(result, Node(kBack));
      OperandTail(result, result);
      Tail(result, Node(kBranch));
      Tail(result, Node(kNothing));
    } else if (op == '+' && (atomFlags & kSimple)) {
      Insert(kPlus, result);
    } else if (op == '+') {
      // x+ becomes x, then a branch over (back to x) or nothing.
      uint32_t next = Node(kBranch);
      // x links to a branch whose operand is a back node to x, and whose next is a second branch
      // leading to Nothing.
      Tail(result, next);
      Tail(Node(kBack), result);
      Tail(next, Node(kBranch));
      Tail(result, Node(kNothing));
    } else {
      // x? becomes a branch over x or nothing.
      Insert(kBranch, result);
      // The first branch's next is a second branch over Nothing, and the end of x also links to
      // that Nothing node, so both paths meet there.
      Tail(result, Node(kBranch));
      uint32_t next = Node(kNothing);
      Tail(result, next);
      OperandTail(result, next);
    }
    ++parse_;
    // "a**" or "a?+" fails here.
    if (IsRepetition(*parse_)) PatternFail("CHSRegExp: regpiece: nested *?+");
    return result;
  }

  uint32_t Atom(int* flags) {
    *flags = kWorst;
    char c = *parse_++;
    switch (c) {
      case '^':
        return Node(kBol);
      case '$':
        return Node(kEol);
      case '.':
        *flags |= kHasWidth | kSimple;
        return Node(kAny);
      case '[':
        *flags |= kHasWidth | kSimple;
        return Set();
      case '(': {
        int groupFlags;
        uint32_t result = Expression(true, &groupFlags);
        *flags |= groupFlags & (kHasWidth | kSpStart);
        return result;
      }
      case '?':
      case '+':
      case '*':
        PatternFail("CHSRegExp: regatom: ?+* follows nothing");
      case '\\':
        if (*parse_ == '\0') PatternFail("CHSRegExp: regatom: \\ at the end of expression");
        // \< and \> become word-boundary nodes; any other escaped character is left for Literal,
        // which takes it as a plain byte.
        if (*parse_ == '<' || *parse_ == '>') return Node(*parse_++ == '<' ? kWordStart : kWordEnd);
        break;
      default:
        break;
    }
    // Steps back so that Literal sees the character Atom consumed.
    --parse_;
    return Literal(flags);
  }

  uint32_t Set() {
    // A leading '^' negates the set; the member bytes follow the node and end with a NUL.
    uint32_t result = Node(*parse_ == '^' ? kAnyBut : kAnyOf);
    if (*parse_ == '^') ++parse_;
    // A ']' or '-' right at the start is a member, not the close or a range.
    if (*parse_ == ']' || *parse_ == '-') Emit(static_cast<unsigned char>(*parse_++));
    while (*parse_ != '\0' && *parse_ != ']') {
      if (*parse_ != '-') {
        Emit(static_cast<unsigned char>(*parse_++));
        continue;
      }
      ++parse_;
      if (*parse_ == ']' || *parse_ == '\0') {
        Emit('-');
        continue;
      }
      // The byte before '-' is already emitted, so the range adds the bytes after it. "a-c" emits
      // a, then b and c. In "c-a", from is 'd', which is above to + 1, so it fails. "a-a" adds
      // nothing.
      int from = static_cast<unsigned char>(parse_[-2]) + 1;
      int to = static_cast<unsigned char>(*parse_);
      if (from > to + 1) PatternFail("CHSRegExp: regatom: invalid [] range");
      for (; from <= to; ++from) Emit(static_cast<unsigned char>(from));
      ++parse_;
    }
    // The terminating NUL means a set can never contain NUL.
    Emit('\0');
    if (*parse_ != ']') PatternFail("CHSRegExp: regatom: unmatched []");
    ++parse_;
    return result;
  }

  // A run of literal characters; a backslash quotes the character after it.
  uint32_t Literal(int* flags) {
    uint32_t result = Node(kExactly);
    std::size_t length = 0;
    for (;;) {
      const char* at = parse_;
      char c = *at;
      if (c == '\0' || std::strchr(kMeta, c) != nullptr || IsRepetition(c)) break;
      if (c == '\\') {
        if (at[1] == '\0' || at[1] == '<' || at[1] == '>') break;
        c = at[1];
        at += 2;
      } else {
        at += 1;
      }
      // A repetition applies to the last character alone: leave it for the
      // next atom.
      if (length > 0 && IsRepetition(*at)) break;
      Emit(static_cast<unsigned char>(c));
      ++length;
      parse_ = at;
    }
    Emit('\0');
    *flags |= kHasWidth;
    // For "abc*" the run stops before c, giving "ab", and c becomes a one-byte literal that the
    // star can repeat.
    if (length == 1) *flags |= kSimple;
    return result;
  }

  const char* pattern_;               // the whole pattern
  const char* parse_ = nullptr;       // next pattern character
  int groups_ = 1;                    // number the next group gets
  unsigned char* program_ = nullptr;  // null while sizing
  std::size_t size_ = 0;              // bytes emitted or counted
};

// Sizes the program first so it can be checked against kMaxProgram and allocated in one
// zero-filled piece before the write pass.
RegExp::RegExp(const char* pattern) {
  if (pattern == nullptr) PatternFail("CHSRegExp: NULL argument");
  Compiler compiler(pattern);
  programSize_ = compiler.Size();
  if (programSize_ > kMaxProgram) PatternFail("CHSRegExp: regexp too large");
  program_.reset(new (std::nothrow) unsigned char[programSize_]());
  if (!program_) PatternFail("CHSRegExp: unable to malloc, out of space");
  int flags = compiler.Write(program_.get());

  const unsigned char* p = program_.get();
  uint32_t scan = 1;
  // Hints come only from a top-level branch at offset 1 whose next is End, meaning there is a
  // single alternative; scan then moves to that alternative's first node.
  if (p[Next(scan)] != kEnd) return;  // more than one top-level alternative
  scan += kNodeSize;
  unsigned char code = p[scan];
  uint32_t operand = scan + kNodeSize;
  // A literal start gives first_, and a leading ^ makes the search try only its start position.
  if (code == kExactly) first_ = p[operand];
  if (code == kBol) anchored_ = true;
  // A plus must match its atom at least once, so the atom decides where a match can begin.
  if (code == kPlus) {
    code = p[operand];
    operand += kNodeSize;
  }
  // The Exactly case covers a plus over one literal byte, as in "x+", where first_ was not set;
  // only that byte can start a match.
  if (code == kAny || code == kAnyOf || code == kAnyBut || (code == kExactly && first_ == 0)) {
    // Bytes with which a match can begin, so that other positions are skipped.
    firstSet_ = true;
    const char* set = reinterpret_cast<const char*>(p + operand);
    for (int c = 1; c < 256; ++c) {
      bool member = std::strchr(set, c) != nullptr;
      canStart_[c] = code == kAny || (code == kAnyOf && member) || (code == kAnyBut && !member) ||
                      (code == kExactly && c == p[operand]);
    }
  }
  // When the pattern opens with a * or ? piece no first byte is known, so the longest literal on
  // the top-level chain, which every match passes through, is recorded instead; among equal
  // lengths the later one wins.
  if (flags & kSpStart) {
    for (; scan != 0; scan = Next(scan)) {
      if (p[scan] != kExactly) continue;
      std::size_t length = std::strlen(reinterpret_cast<const char*>(p + scan + kNodeSize));
      if (length >= mustLength_) {
        must_ = scan + kNodeSize;
        mustLength_ = length;
      }
    }
  }
}

// Like the compiler's NextOf, but a link landing on the marker or past the program throws instead
// of being followed.
uint32_t RegExp::Next(uint32_t node) const {
  const unsigned char* p = program_.get();
  uint32_t offset = (p[node + 1] << 8) | p[node + 2];
  if (offset == 0) return 0;
  uint32_t next = p[node] == kBack ? node - offset : node + offset;
  if (next == 0 || next >= programSize_) {
    Fail(RegExpFailure::kInternal, "CHSRegExp: regmatch: internal pointers are corrupted");
  }
  return next;
}

// Starts a fresh subject: the cached required-literal position and the cached subject end are
// dropped.
bool RegExp::Find(const char* subject, bool ignoreCase) {
  if (subject == nullptr) Fail(RegExpFailure::kInternal, "CHSRegExp: regexec: NULL parameter");
  mustFrom_ = nullptr;
  mustAt_ = nullptr;
  subjectEnd_ = nullptr;
  return Search(subject, ignoreCase);
}

// Continues within the subject of the previous search and keeps its caches; the required-literal
// cache is dropped only when the case mode changes, since it was found under the other mode.
bool RegExp::Resume(const char* position, bool ignoreCase) {
  if (position == nullptr) Fail(RegExpFailure::kInternal, "CHSRegExp: regexec: NULL parameter");
  if (ignoreCase != ignoreCase_) mustFrom_ = nullptr;
  return Search(position, ignoreCase);
}

// When the budget cannot cover the charge it is set to 0 and the search throws, so a later nonzero
// charge also throws unless the budget is reset.
void RegExp::Spend(uint64_t steps) {
  if (workLeft_ < steps) {
    workLeft_ = 0;
    Fail(RegExpFailure::kLimit, "CHSRegExp: regexec: work limit reached");
  }
  workLeft_ -= steps;
}

bool RegExp::Search(const char* position, bool ignoreCase) {
  if (program_[0] != kMarker) {
    Fail(RegExpFailure::kInternal, "CHSRegExp: regexec: compiled regular expression is corrupted");
  }
  // ^ and \< compare with this position, so after Resume they match at the resume point, not at
  // the subject start.
  lineStart_ = position;
  ignoreCase_ = ignoreCase;
  // A subject without the required literal is rejected before any position is tried.
  if (must_ != 0 && !RequiredLiteralFrom(position)) return false;
  if (anchored_) return Try(position);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(position);
  if (first_ != 0 && !ignoreCase) {
    for (const char* at = position; (at = std::strchr(at, first_)) != nullptr; ++at) {
      if (Try(at)) return true;
    }
    return false;
  }
  // With case ignored, each byte is compared with first_ after folding both.
  if (first_ != 0) {
    unsigned char folded = Fold(first_);
    for (; *s != '\0'; ++s) {
      if (Fold(*s) == folded && Try(reinterpret_cast<const char*>(s))) return true;
    }
    return false;
  }
  if (firstSet_) {
    for (; *s != '\0'; ++s) {
      if (canStart_[*s] && Try(reinterpret_cast<const char*>(s))) return true;
    }
    return false;
  }
  // Without a hint every position is tried, including the terminating NUL, so "x*" finds an empty
  // match at the end.
  for (;; ++s) {
    if (Try(reinterpret_cast<const char*>(s))) return true;
    if (*s == '\0') return false;
  }
}

// The cache still holds for a later start when the last scan found nothing, or found the literal
// at or after that start. After scanning from 0 and finding it at 10, a resume at 5 reuses the
// result, while a resume at 11 scans again.
bool RegExp::RequiredLiteralFrom(const char* position) {
  if (mustFrom_ != nullptr && position >= mustFrom_ &&
      (mustAt_ == nullptr || mustAt_ >= position)) {
    return mustAt_ != nullptr;
  }
  const char* literal = reinterpret_cast<const char*>(program_.get() + must_);
  mustFrom_ = position;
  if (!ignoreCase_) {
    mustAt_ = std::strstr(position, literal);
    return mustAt_ != nullptr;
  }
  mustAt_ = nullptr;
  unsigned char first = Fold(static_cast<unsigned char>(literal[0]));
  // Each candidate costs the number of bytes compared, and the first full match is kept.
  for (const char* s = position; *s != '\0'; ++s) {
    if (Fold(static_cast<unsigned char>(*s)) != first) continue;
    std::size_t i = 1;
    while (i < mustLength_ &&
           Fold(static_cast<unsigned char>(s[i])) == Fold(static_cast<unsigned char>(literal[i]))) {
      ++i;
    }
    Spend(i);
    if (i == mustLength_) {
      mustAt_ = s;
      break;
    }
  }
  return mustAt_ != nullptr;
}

// Clears all group positions before each attempt so none carry over from an earlier start; group 0
// is set only on success.
bool RegExp::Try(const char* position) {
  Spend(1);
  std::fill(std::begin(starts_), std::end(starts_), nullptr);
  std::fill(std::begin(ends_), std::end(ends_), nullptr);
  const char* end = Match(position);
  if (end == nullptr) return false;
  starts_[0] = position;
  ends_[0] = end;
  return true;
}

// Only writes made while an alternative is pending are logged, because backtracking restores only
// down to a saved choice's undo height.
void RegExp::SetGroup(const char** slot, const char* value) {
  // Without a pending alternative nothing can be resumed, so nothing to undo.
  if (!choices_.empty()) {
    if (choices_.size() + undo_.size() >= kMaxBacktrack) {
      Fail(RegExpFailure::kLimit, "CHSRegExp: regexec: backtracking limit reached");
    }
    undo_.push_back({slot, *slot});
  }
  *slot = value;
}

// Counts how many bytes from `input` the one-byte node under a star or plus matches, never going
// past the NUL. For kAny the count is the rest of the subject; its end is found once by strlen and
// cached until `input` passes it.
std::size_t RegExp::Repeat(uint32_t operand, const char* input) {
  const unsigned char* p = program_.get();
  const char* set = reinterpret_cast<const char*>(p + operand + kNodeSize);
  std::size_t count = 0;
  switch (p[operand]) {
    case kAny:
      if (subjectEnd_ == nullptr || subjectEnd_ < input)
        subjectEnd_ = input + std::strlen(input);
      Spend(1);
      return static_cast<std::size_t>(subjectEnd_ - input);
    case kExactly:
      while (input[count] != '\0' && input[count] == set[0]) ++count;
      break;
    case kAnyOf:
      while (input[count] != '\0' && std::strchr(set, input[count]) != nullptr) ++count;
      break;
    case kAnyBut:
      while (input[count] != '\0' && std::strchr(set, input[count]) == nullptr) ++count;
      break;
    default:
      Fail(RegExpFailure::kInternal,
           "CHSRegExp: regrepeat: Called inappropriately, internal foulup");
  }
  Spend(count + 1);
  return count;
}

// Picks the largest count between `min` and `count` at which the node after the run can start, or
// SIZE_MAX when there is none. Only an Exactly successor is checked, against its first byte: for
// "a*b" on "aaac" the run is 3, and the bytes c, a, a, a at counts 3 down to 0 never equal b, so
// the piece fails.
std::size_t RegExp::UsableCount(uint32_t after, const char* input, std::size_t count,
                                   std::size_t min) const {
  if (count < min || count == SIZE_MAX) return SIZE_MAX;
  const unsigned char* p = program_.get();
  if (p[after] != kExactly) return count;
  unsigned char want = p[after + kNodeSize];
  for (std::size_t n = count;; --n) {
    unsigned char c = static_cast<unsigned char>(input[n]);
    if (c == want || (ignoreCase_ && Fold(c) == Fold(want))) return n;
    if (n == min) return SIZE_MAX;
  }
}

// Runs the program from node 1 at `input` and returns the end of the match, or null when there is
// none. choices_ holds resumable points, either a later branch or a shorter run; undo_ holds the
// old group positions to restore when a choice is resumed. Together they are capped at
// kMaxBacktrack.
const char* RegExp::Match(const char* input) {
  const unsigned char* p = program_.get();
  choices_.clear();
  undo_.clear();
  uint32_t node = 1;
  for (;;) {
    Spend(1);
    unsigned char code = p[node];
    uint32_t next = Next(node);
    const char* operand = reinterpret_cast<const char*>(p + node + kNodeSize);
    unsigned char c = static_cast<unsigned char>(*input);
    bool ok = true;
    // Only End may lack a next node; any other node without one is reported as corruption.
    if (code != kEnd && next == 0) {
      Fail(RegExpFailure::kInternal, "CHSRegExp: regmatch: internal pointers are corrupted");
    }
    switch (code) {
      case kEnd:
        return input;
      case kBol:
        ok = input == lineStart_;
        break;
      case kEol:
        ok = c == '\0';
        break;
      case kAny:
        ok = c != '\0';
        // Adding `ok` moves one byte only on a match.
        input += ok;
        break;
      case kAnyOf:
      case kAnyBut:
        ok = c != '\0' && (std::strchr(operand, c) != nullptr) == (code == kAnyOf);
        input += ok;
        break;
      case kExactly: {
        std::size_t i = 0;
        if (ignoreCase_) {
          while (operand[i] != '\0' && Fold(static_cast<unsigned char>(operand[i])) ==
                                           Fold(static_cast<unsigned char>(input[i]))) {
            ++i;
          }
        } else {
          while (operand[i] != '\0' && operand[i] == input[i]) ++i;
        }
        Spend(i);
        ok = operand[i] == '\0';
        if (ok) input += i;
        break;
      }
      // When another alternative follows, it is saved with the current input and undo height
      // before the operand is entered; the last alternative saves nothing.
      case kBranch:
        if (p[next] == kBranch) {
          if (choices_.size() + undo_.size() >= kMaxBacktrack) {
            Fail(RegExpFailure::kLimit, "CHSRegExp: regexec: backtracking limit reached");
          }
          choices_.push_back({next, static_cast<uint32_t>(undo_.size()), input, 0});
        }
        next = node + kNodeSize;
        break;
      case kBack:
      case kNothing:
        break;
      case kStar:
      // Takes the longest usable run at once and saves a choice to shorten it. For "a*aac" on
      // "aaac", the run of 3 has c after it, so 2 is used. "aac" then fails at offset 2, the
      // choice retries with 1, and "aac" matches from offset 1.
      case kPlus: {
        std::size_t min = code == kPlus ? 1 : 0;
        std::size_t count = UsableCount(next, input, Repeat(node + kNodeSize, input), min);
        ok = count != SIZE_MAX;
        if (!ok) break;
        if (count > min) {
          if (choices_.size() + undo_.size() >= kMaxBacktrack) {
            Fail(RegExpFailure::kLimit, "CHSRegExp: regexec: backtracking limit reached");
          }
          choices_.push_back({node, static_cast<uint32_t>(undo_.size()), input, count});
        }
        input += count;
        break;
      }
      case kWordStart:
        ok = IsWordChar(c) &&
             (input == lineStart_ || !IsWordChar(static_cast<unsigned char>(input[-1])));
        break;
      case kWordEnd:
        ok = !IsWordChar(c);
        break;
      default:
        // Open and close nodes record positions through SetGroup so that a backtrack can undo
        // them; group 0 has no nodes.
        if (code > kOpen && code < kOpen + kGroups) {
          SetGroup(&starts_[code - kOpen], input);
        } else if (code > kClose && code < kClose + kGroups) {
          SetGroup(&ends_[code - kClose], input);
        } else {
          Fail(RegExpFailure::kInternal, "memory corruption");
        }
        break;
    }
    if (ok) {
      node = next;
      continue;
    }
    // Resume the most recent pending alternative.
    for (;;) {
      // An empty stack means no alternative remains, so this start position fails.
      if (choices_.empty()) return nullptr;
      Spend(1);
      Choice& choice = choices_.back();
      // Group positions written since the choice was saved are rolled back, newest first.
      while (undo_.size() > choice.undoHeight) {
        *undo_.back().slot = undo_.back().value;
        undo_.pop_back();
      }
      if (p[choice.node] == kBranch) {
        node = choice.node;
        input = choice.input;
        choices_.pop_back();
        break;
      }
      // A star or plus choice retries one byte shorter, stepping down further to a usable count.
      // It is dropped when no count works, or once `min` is reached, since no shorter run is left.
      std::size_t min = p[choice.node] == kPlus ? 1 : 0;
      std::size_t count = UsableCount(Next(choice.node), choice.input, choice.count - 1, min);
      if (count == SIZE_MAX) {
        choices_.pop_back();
        continue;
      }
      node = Next(choice.node);
      input = choice.input + count;
      if (count == min) {
        choices_.pop_back();
      } else {
        choice.count = count;
      }
      break;
    }
  }
}
