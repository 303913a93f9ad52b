/*
 * Gives every context its base behaviour. A context is a named node in a parent chain that
 * inherits its parent's request and syntax, holds a parameter set, and by default resolves no
 * names. Until a context gets its own parameters, it points at one shared empty set that is never
 * deleted. ReplaceParams and OwnParams swap in an owned set, which the destructor frees. The
 * FindContext helpers walk from a context up through its parents and return the nearest match.
 */
#include "engine/context.h"

#include <cstring>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/tag_grammar.h"

namespace {

// The one empty parameter set every context starts with; never written.
CgiParameters* SharedEmptyParams() {
  static CgiParameters* empty = new CgiParameters;
  return empty;
}

}  // namespace

CContext::CContext(CContext* parentContext, const char* contextName)
    : request(nullptr),
      suppressErrors(false),
      parent(parentContext),
      keywords(""),
      params(SharedEmptyParams()) {
  BoundedCopy(name, contextName, kNameMax);
  instanceName[0] = '\0';
  if (parent) {
    request = parent->request;
    syntax = parent->syntax;
  }
}

CContext::~CContext() {
  if (params != SharedEmptyParams()) delete params;
}

const char* CContext::Run(const char* text, OutputStream* output, CContext* caller) {
  return Interpret(this, text, output, caller);
}

const char* CContext::ResolveName(const char*, OutputStream*, CContext*) { return nullptr; }

bool CContext::IsKnownName(const char* text) {
  // The text must start with the syntax prefix. After that, only the first word of `keywords`
  // counts, and the read word must have exactly its length, e.g. with keywords "ALPHA BETA", ALPHA
  // is known but BETA and ALPHAS are not.
  if (!TextBeginsWith(text, syntax.prefix)) return false;
  char word[kValueWordMax + 1];
  if (ReadWord(text + syntax.prefixLength, word, kValueWordMax) == 0) return false;
  const char* end = std::strchr(keywords, ' ');
  std::size_t first = end ? static_cast<std::size_t>(end - keywords) : std::strlen(keywords);
  return first == std::strlen(word) && TextCompareN(word, keywords, first) == 0;
}

void CContext::SetParams(const char* text, int attributes) {
  // Zero parses plain parameter text; any other value parses the text as attributes.
  if (attributes == 0) {
    SetParamsText(text);
  } else {
    ReplaceParams(text, true);
  }
}

void CContext::SetParamsText(const char* text) { ReplaceParams(text, false); }

void CContext::ReplaceParams(const char* text, bool attributes) {
  // The fresh set is fully parsed before the old owned set is deleted. The shared empty set is
  // never deleted.
  CgiParameters* fresh = new CgiParameters;
  fresh->Parse(text, attributes);
  if (params != SharedEmptyParams()) delete params;
  params = fresh;
}

void CContext::WriteKeywords(OutputStream* output) { StreamWrite(output, keywords); }

std::string CContext::GetKeywords() { return keywords; }

const char* CContext::Param(const char* paramName) const { return params->Find(paramName); }

CgiParameters* CContext::OwnParams() {
  if (params == SharedEmptyParams()) params = new CgiParameters;
  return params;
}

CContext* FindContextNamed(CContext* from, const char* contextName) {
  for (CContext* c = from; c; c = c->parent) {
    // An exact, case-sensitive match on the context name.
    if (std::strcmp(c->name, contextName) == 0) return c;
  }
  return nullptr;
}

CContext* FindContextNamed(CContext* from, const char* a, const char* b, const char* c) {
  for (CContext* x = from; x; x = x->parent) {
    if (std::strcmp(x->name, a) == 0 || std::strcmp(x->name, b) == 0 ||
        (c && std::strcmp(x->name, c) == 0)) {
      return x;
    }
  }
  return nullptr;
}

CContext* FindContextInstance(CContext* from, const char* instance) {
  for (CContext* c = from; c; c = c->parent) {
    // Instance names are compared with TextCompare. A context whose instance name was never set
    // has an empty one.
    if (TextCompare(c->instanceName, instance) == 0) return c;
  }
  return nullptr;
}

int RequiredParam(CContext* context, const char* paramName, const CgiParameters* set,
                  OutputStream* output, OutputStream* errorOutput) {
  const char* value = set ? set->Find(paramName) : nullptr;
  if (value) {
    StreamWrite(output, value);
    return 0;
  }
  // A missing "table" or "db" returns -1 without a report. Any other missing name is reported
  // under the context's name.
  if (TextCompare(paramName, "table") != 0 && TextCompare(paramName, "db") != 0) {
    ReportError(context, errorOutput, kErrRequiredParam, context->name, paramName);
  }
  return -1;
}
