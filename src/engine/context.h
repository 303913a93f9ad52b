// CContext: the base of every tag and of the page's fixed contexts. The
// contexts of one page form a chain through `parent` from the innermost
// running tag up to the root. ProcessPage builds the fixed contexts on its
// stack, root first, and runs the page in the last of them:
//
//   HTMLFORM        the root (no parent): the request's form and query fields,
//     ^ parent      the insecure variables, CART
//   APPLICATION     instance "global": the page-wide stores and the engine's
//     ^             values; bracket syntax whatever the root's
//   BROWSER         the request's values, the response's headers and cookies
//     ^
//   FUNCTIONSPACE   the page's global functions; the page and the pre- and
//     ^             post-parse scripts run here, with it as their caller
//   tag contexts    each created below the context whose loop met its tag,
//     ^             run and deleted by it (see interpreter.h); SCOPE, function
//     |             calls and included templates hold a scope's stores
//   ERROR           for one error report, below the context that reports
//
// A name is asked of the loop's caller first (or of the context a scope prefix
// names), then up through the parents. A spawned thread builds the same four
// fixed contexts for its own template. A chain belongs to the thread that
// serves the page. Parents are not owned and must outlive their children.
#pragma once

#include <cstddef>
#include <string>

#include "engine/tag_grammar.h"
#include "engine/tag_syntax.h"

class CgiParameters;
class OutputStream;
class PageStores;
struct RequestData;

class CContext {
 public:
  static constexpr std::size_t kNameMax = kTagNameMax;  // longest context or tag name
  static constexpr std::size_t kInstanceNameMax = 63;   // longest instance name

  // Copies the name (cut to 31 characters); takes the request and the
  // syntax from `parent` when there is one.
  CContext(CContext* parent, const char* name);
  virtual ~CContext();
  CContext(const CContext&) = delete;
  CContext& operator=(const CContext&) = delete;

  // Interprets `text` into `output` until this context's closing tag and
  // returns the position after it, or null when the text ended first. With a
  // null output the body is skipped without output. Tags override it.
  virtual const char* Run(const char* text, OutputStream* output, CContext* caller);

  // `text` points at a name (after the open character, scope prefix and tag
  // prefix). Returns null when this context does not answer the name;
  // otherwise writes the value to `output` (when not null) and returns the
  // position after the value's close character (never null: at the end of the
  // text, the position of its terminating NUL).
  virtual const char* ResolveName(const char* text, OutputStream* output, CContext* caller);

  // True when `text` starts with the tag prefix and the word after it equals
  // the first entry of `keywords`.
  virtual bool IsKnownName(const char* text);

  // Replaces the parameters by `text` parsed as attribute text (`attributes`
  // non-zero) or URL-encoded text (0).
  virtual void SetParams(const char* text, int attributes);
  virtual void SetParamsText(const char* text);

  virtual void WriteKeywords(OutputStream* output);
  virtual std::string GetKeywords();

  // The page-wide or scope stores this context owns (variables and the
  // stores other families attach), or null when it owns none.
  virtual PageStores* Stores() { return nullptr; }

  // Switches this context between the bracket syntax (false) and the XML
  // syntax (true).
  void SetXMLSyntax(bool xml) { syntax = TagSyntax::For(xml); }
  void CopySyntax(const CContext& other) { syntax = other.syntax; }

  // The parameters; never null (the shared empty set until set).
  const CgiParameters* Params() const { return params; }
  // A set of this context's own to fill, created empty when the context still
  // has the shared empty set.
  CgiParameters* OwnParams();
  // Value of parameter `name` (ignoring case), or null.
  const char* Param(const char* name) const;

  RequestData* request;                     // the request being served; not owned, may be null
  bool suppressErrors;                      // error reports from this context write nothing
  TagSyntax syntax;                         // how tags are written in this context's text
  CContext* parent;                         // the creating context; null for the root
  char name[kNameMax + 1];                  // upper-case tag name or fixed context name
  char instanceName[kInstanceNameMax + 1];  // name for explicit addressing; may be empty
  const char* keywords;                     // space-separated value names answered; static text

 protected:
  CgiParameters* params;  // owned unless it is the shared empty set

 private:
  void ReplaceParams(const char* text, bool attributes);
};

// Owns one context and deletes it when destroyed, also when an exception passes.
class ContextKiller {
 public:
  explicit ContextKiller(CContext* context) : context_(context) {}
  ~ContextKiller() { delete context_; }
  ContextKiller(const ContextKiller&) = delete;
  ContextKiller& operator=(const ContextKiller&) = delete;

  CContext* Get() const { return context_; }

 private:
  CContext* context_;  // owned; may be null
};

// The tag grammar in `context`'s own syntax: value parameters, and the search
// for the context's own closing tag.
inline const char* ReadValueParams(const CContext* context, const char* text,
                                   OutputStream* output) {
  return ReadValueParams(context->syntax, text, output);
}
inline const char* FindClosingTag(const CContext* context, const char* text, bool nested) {
  return FindClosingTag(context->syntax, context->name, text, nested);
}
inline const char* SkipBody(const CContext* context, const char* text) {
  return SkipBody(context->syntax, context->name, text);
}

// Ancestor lookups: each starts at `from` and walks up through `parent`.
// The first context whose name equals `name` exactly (case-sensitive).
CContext* FindContextNamed(CContext* from, const char* name);
// The first whose name equals one of two or three names.
CContext* FindContextNamed(CContext* from, const char* a, const char* b, const char* c = nullptr);
// The first whose instance name equals `instance`, ignoring case.
CContext* FindContextInstance(CContext* from, const char* instance);

// Writes the value of parameter `paramName` from `set` to `output`. When it is
// missing, reports "RequiredParam" (context name, parameter name) into
// `errorOutput`, except for the names "table" and "db", and returns -1;
// returns 0 otherwise.
int RequiredParam(CContext* context, const char* paramName, const CgiParameters* set,
                  OutputStream* output, OutputStream* errorOutput);
