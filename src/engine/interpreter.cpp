#include "engine/interpreter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "base/output_stream.h"
#include "base/scratch_stream.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/name_lookup.h"
#include "engine/tag_chain.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

namespace {

// Work of the current page on this thread, counted from the start of its
// outermost loop. Past a limit every loop of the page returns at once; the
// outermost loop then reports the error into the page (an inner loop may be
// writing into a parameter buffer).
struct PageWork {
  int depth = 0;                // loops currently running
  long long bytes = 0;          // bytes the loops wrote
  long long steps = 0;          // open characters handled
  const char* error = nullptr;  // the error that stopped the page, or null
  const char* kind = nullptr;   // the limit passed ("output", "steps"), or null
  long long limitValue = 0;     // that limit's value, for the report
};
thread_local PageWork tWork;

// Read on every step of every page and replaced by a reload while pages run:
// each limit is an atomic of its own (a page may see an old and a new limit
// side by side for a moment, which is harmless).
struct SharedLimits {
  std::atomic<int> maxDepth{InterpretLimits().maxDepth};
  std::atomic<long long> maxBytes{InterpretLimits().maxBytes};
  std::atomic<long long> maxSteps{InterpretLimits().maxSteps};
};
SharedLimits gLimits;

long long MaxBytes() { return gLimits.maxBytes.load(std::memory_order_relaxed); }
long long MaxSteps() { return gLimits.maxSteps.load(std::memory_order_relaxed); }
int MaxDepth() { return gLimits.maxDepth.load(std::memory_order_relaxed); }

void StopPage(const char* error, const char* kind, long long value) {
  tWork.error = error;
  tWork.kind = kind;
  tWork.limitValue = value;
}

// Counts `bytes` written and `steps` taken; false once the page must stop.
bool Charge(std::size_t bytes, int steps) {
  tWork.bytes += static_cast<long long>(bytes);
  tWork.steps += steps;
  if (tWork.bytes > MaxBytes()) StopPage(kErrInterpretationLimit, "output", MaxBytes());
  if (tWork.steps > MaxSteps()) StopPage(kErrInterpretationLimit, "steps", MaxSteps());
  return !tWork.error;
}

// Reports why the page stopped and lets the report run afresh.
void ReportPageStop(CContext* self, OutputStream* output) {
  PageWork stopped = tWork;
  tWork = PageWork{1};
  std::string value = std::to_string(stopped.limitValue);
  if (stopped.kind) {
    ReportError(self, output, stopped.error, self->name, stopped.kind, value.c_str());
  } else {
    ReportError(self, output, stopped.error, self->name, value.c_str());
  }
}

class DepthGuard {
 public:
  DepthGuard() {
    if (tWork.depth++ == 0) tWork = PageWork{1};
  }
  ~DepthGuard() {
    if (--tWork.depth == 0) tWork.error = nullptr;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// What one open character led to: where to go on, and whether it was the
// loop's own closing tag.
struct Step {
  const char* pos;      // null: the text ended
  bool closes = false;  // the loop returns pos
  bool ranTag = false;  // a tag ran (its own loops counted what it wrote)
};

// A scope prefix read before one name (":global:", ":local:", ":insecure:",
// ":named-NAME:" or "::" pairs): where on the chain its answer is looked for.
// It holds for that name only, so the loop keeps it on its stack.
struct ScopePrefix {
  ScopePrefix() { target[0] = '\0'; }

  char target[CContext::kInstanceNameMax + 7];  // a fixed context's name, or "named-" and an
                                                // instance name; empty: no target
  int skipCount = 0;                            // answers to pass over, one per "::"
};

// Reads a scope prefix at `p` (the ":" after the open character) into `scope`;
// returns the position after it.
const char* ReadScopePrefix(const char* p, ScopePrefix* scope) {
  static const struct {
    const char* prefix;
    const char* target;
  } kFixed[] = {{":global:", "APPLICATION"}, {":local:", "SCOPE"}, {":insecure:", "HTMLFORM"}};
  for (const auto& f : kFixed) {
    if (TextBeginsWith(p, f.prefix)) {
      std::strcpy(scope->target, f.target);
      return p + std::strlen(f.prefix);
    }
  }
  if (TextBeginsWith(p, ":named-")) {
    const char* n = p + 7;
    std::size_t len = 0;
    while (n[len] != ':' && !IsNameDelimiter(n[len])) ++len;
    if (n[len] == ':' && len > 0) {
      // One character beyond an instance name's limit: an overlong name then
      // addresses no scope instead of a scope named by its beginning.
      std::strcpy(scope->target, "named-");
      BoundedCopy(scope->target + 6, n, std::min(len, CContext::kInstanceNameMax + 1));
      return n + len + 1;
    }
  }
  while (p[0] == ':' && p[1] == ':') {
    ++scope->skipCount;
    p += 2;
  }
  return p;
}

// The context the scope's target names, starting at `self`.
CContext* ScopeTarget(CContext* self, const ScopePrefix& scope) {
  if (std::strncmp(scope.target, "named-", 6) == 0) {
    return FindContextInstance(self, scope.target + 6);
  }
  return FindContextNamed(self, scope.target);
}

// Asks `first` and its ancestors for the name at `name`; null when none
// answered after `skip` answers were passed over.
const char* ResolveThroughChain(CContext* first, const char* name, int skip, OutputStream* output,
                                CContext* caller) {
  for (CContext* c = first; c; c = c->parent) {
    std::size_t mark = output->GetSize();
    const char* next = c->ResolveName(name, output, caller);
    if (!next) continue;
    if (skip == 0) return next;
    --skip;
    output->Truncate(mark);
  }
  return nullptr;
}

// True when `p` begins with the tag prefix of `syntax` (ignoring case).
bool HasTagPrefix(const char* p, const TagSyntax& syntax) {
  return syntax.prefixLength == 0 || TextCompareN(p, syntax.prefix, syntax.prefixLength) == 0;
}

// Creates the tag `factory` makes (named `upperName`) below `creator`, sets its
// parameters from the text after the name at `text`, runs its body and deletes it.
const char* RunTagOf(TagFactory factory, const char* upperName, CContext* creator, const char* text,
                     OutputStream* output, CContext* caller);

// "UnexpectedClosure" for a closing tag of another registered tag at `slash`.
void CheckStrayClosing(CContext* self, const char* slash, OutputStream* output, CContext* caller) {
  const TagSyntax& syntax = caller->syntax;
  const char* name = slash + 1;
  if (HasTagPrefix(name, syntax)) name += syntax.prefixLength;
  if (!IsRegisteredTag(name)) return;
  const char* end = std::strchr(slash, syntax.close);
  std::size_t len = end ? static_cast<std::size_t>(end - slash) : std::strlen(slash);
  std::string closing(slash, std::min<std::size_t>(len, 255));
  ReportError(self, output, kErrUnexpectedClosure, self->name, closing.c_str());
}

// Handles the open character at `open` (the loop has copied the text before it).
Step AtOpenCharacter(CContext* self, const char* open, OutputStream* output, CContext* caller) {
  const TagSyntax& syntax = caller->syntax;
  const char* p = open + 1;
  if (*p == ' ') {
    output->Put(*open);
    return {p};
  }
  ScopePrefix scope;
  if (*p == ':') p = ReadScopePrefix(p, &scope);
  if (*p == '/') {
    const char* name = p + 1;
    if (HasTagPrefix(name, syntax) && MatchKeyword(name + syntax.prefixLength, self->name)) {
      const char* after = name + syntax.prefixLength + std::strlen(self->name);
      return {*after ? after + 1 : after, true};
    }
    CheckStrayClosing(self, p, output, caller);
  }
  if (!HasTagPrefix(p, syntax)) {
    output->Write(open, open[1] ? 2 : 1);
    return {open[1] ? open + 2 : open + 1};
  }
  const char* name = p + syntax.prefixLength;
  // Read once; the contexts asked below reuse the reading.
  NameLookup lookup(name);
  CContext* first = scope.target[0] ? ScopeTarget(self, scope) : caller;
  if (first) {
    NameLookupScope current(&lookup);
    if (const char* next = ResolveThroughChain(first, name, scope.skipCount, output, caller)) {
      return {next};
    }
  }
  if (lookup.factory) {
    return {RunTagOf(lookup.factory, lookup.upper, self, name, output, caller), false, true};
  }
  output->Put(*open);
  return {open + 1};
}

// End of the parameter text that starts at `p`: the balancing close
// character in bracket syntax, the first ">" outside double quotes in XML.
const char* ParamsEnd(const char* p, const TagSyntax& syntax) {
  if (!syntax.attributeParams) return BalancedClose(p, syntax.open, syntax.close);
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == '"' && p[-1] != '\\') {
      quoted = !quoted;
    } else if (*p == '>' && !quoted) {
      break;
    }
  }
  return p;
}

// The parameter text being interpreted on this thread: a private, writable
// copy. Nested parameter texts lie inside it and are interpreted in place,
// so a page's memory stays proportional to its text, not to nesting depth
// times text.
thread_local std::string* tParamCopy = nullptr;

bool InsideParamCopy(const char* p, const char* end) {
  return tParamCopy && p >= tParamCopy->data() && end <= tParamCopy->data() + tParamCopy->size();
}

// Sets the thread's parameter copy for its life (exceptions included).
class ParamCopyScope {
 public:
  explicit ParamCopyScope(std::string* copy) : outer_(tParamCopy) { tParamCopy = copy; }
  ~ParamCopyScope() { tParamCopy = outer_; }
  ParamCopyScope(const ParamCopyScope&) = delete;
  ParamCopyScope& operator=(const ParamCopyScope&) = delete;

 private:
  std::string* outer_;  // the copy of the enclosing parameter text, or null
};

// Ends the current copy's text at `cut` for its life (exceptions included).
class TextCut {
 public:
  explicit TextCut(char* cut) : cut_(cut), saved_(*cut) { *cut = '\0'; }
  ~TextCut() { *cut_ = saved_; }
  TextCut(const TextCut&) = delete;
  TextCut& operator=(const TextCut&) = delete;

 private:
  char* cut_;   // where the terminator stands
  char saved_;  // the character it replaced
};

// Interprets [p, end) into `params`: in place inside the current copy (its
// end briefly cut with a terminator), else from a new copy.
void InterpretParamText(CContext* creator, const char* p, const char* end, OutputStream* params,
                        CContext* caller) {
  if (InsideParamCopy(p, end)) {
    TextCut cut(tParamCopy->data() + (end - tParamCopy->data()));
    Interpret(creator, p, params, caller);
    return;
  }
  std::string copy(p, static_cast<std::size_t>(end - p));
  ParamCopyScope scope(&copy);
  Interpret(creator, copy.c_str(), params, caller);
}

// Interprets the parameter text at `p` (after the blank that follows the tag
// name) with the creator's loop and gives the result to the tag. Returns where
// the tag's body starts.
const char* SetTagParams(CContext* creator, CContext* tag, const char* p, CContext* caller) {
  const TagSyntax& syntax = caller->syntax;
  p = SkipBlanks(p);
  const char* end = ParamsEnd(p, syntax);
  std::size_t length = static_cast<std::size_t>(end - p);
  char small[256];
  if (length < sizeof small && !std::memchr(p, syntax.open, length)) {
    // Nothing to interpret: the common literal case needs no buffer.
    std::memcpy(small, p, length);
    small[length] = '\0';
    tag->SetParams(small, syntax.attributeParams);
  } else {
    // A buffer of the thread's, grown with what is written.
    ScratchStream params;
    InterpretParamText(creator, p, end, params.get(), caller);
    tag->SetParams(params->GetText(), syntax.attributeParams);
  }
  return *end ? end + 1 : end;
}

// The loop proper: copies text in runs up to each open character.
const char* InterpretText(CContext* self, const char* text, OutputStream* output,
                          CContext* caller) {
  const char open = caller->syntax.open;
  const char* p = text;
  for (;;) {
    const char* q = std::strchr(p, open);
    if (!q) {
      std::size_t rest = std::strlen(p);
      output->Write(p, rest);
      Charge(rest, 1);
      return nullptr;
    }
    output->Write(p, static_cast<std::size_t>(q - p));
    if (!Charge(static_cast<std::size_t>(q - p), 1)) return nullptr;
    std::size_t before = output->GetSize();
    Step step = AtOpenCharacter(self, q, output, caller);
    if (!step.ranTag) Charge(output->GetSize() - before, 0);
    if (step.closes) return step.pos;
    if (!step.pos || tWork.error) return nullptr;
    p = step.pos;
  }
}

}  // namespace

const char* Interpret(CContext* self, const char* text, OutputStream* output, CContext* caller) {
  if (!caller) caller = self;
  if (!output) return SkipBody(self, text);
  if (tWork.error) return nullptr;
  if (tWork.depth >= MaxDepth()) {
    StopPage(kErrNestingTooDeep, nullptr, MaxDepth());
    return nullptr;
  }
  DepthGuard guard;
  const char* next = InterpretText(self, text, output, caller);
  if (tWork.depth == 1 && tWork.error) {
    ReportPageStop(self, output);
    return nullptr;
  }
  return next;
}

bool OutputFits(std::size_t bytes) {
  if (tWork.error) return false;
  if (tWork.bytes + static_cast<long long>(bytes) <= MaxBytes()) return true;
  StopPage(kErrInterpretationLimit, "output", MaxBytes());
  return false;
}

bool ChargeOutput(std::size_t bytes) { return OutputFits(bytes) && Charge(bytes, 0); }

void SetInterpretLimits(const InterpretLimits& limits) {
  gLimits.maxDepth.store(limits.maxDepth, std::memory_order_relaxed);
  gLimits.maxBytes.store(limits.maxBytes, std::memory_order_relaxed);
  gLimits.maxSteps.store(limits.maxSteps, std::memory_order_relaxed);
}

InterpretLimits GetInterpretLimits() {
  InterpretLimits limits;
  limits.maxDepth = MaxDepth();
  limits.maxBytes = MaxBytes();
  limits.maxSteps = MaxSteps();
  return limits;
}

const char* RunTag(CContext* creator, const char* text, OutputStream* output, CContext* caller) {
  NameLookup lookup(text);
  if (!lookup.factory) return text;
  return RunTagOf(lookup.factory, lookup.upper, creator, text, output, caller);
}

namespace {

const char* RunTagOf(TagFactory factory, const char* upperName, CContext* creator, const char* text,
                     OutputStream* output, CContext* caller) {
  TagFrameScope frame(upperName, text);
  ContextKiller tag(factory(creator, upperName));
  if (!tag.Get()) return text;
  tag.Get()->suppressErrors = creator->suppressErrors;
  const char* p = text + TagNameLength(text);
  const char* body;
  if (*p == ' ') {
    body = SetTagParams(creator, tag.Get(), p, caller);
  } else {
    body = *p ? p + 1 : p;
  }
  return tag.Get()->Run(body, output, caller);
}

}  // namespace
