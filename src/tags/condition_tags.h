// The branching tags: IF with its THEN and ELSE branches, and the one-line
// tests SHOWIF and HIDEIF. IF evaluates an arithmetic expression with the
// application's math variables; SHOWIF and HIDEIF use the split comparison of
// condition.h. THEN and ELSE bind, when created, to the nearest enclosing IF
// and read its condition when they run.
#pragma once

#include "engine/context.h"
#include "tags/branch_context.h"

class CIfContext : public CContext {
 public:
  static constexpr const char* kTag = "IF";
  CIfContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

  int condition = 0;  // non-zero: THEN branches run, ELSE branches are skipped
};

class CThenContext : public CBranchContext<CIfContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

class CElseContext : public CBranchContext<CIfContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// HIDEIF: the content is skipped when the test holds.
class CHideContext : public CContext {
 public:
  CHideContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

 protected:
  // Runs the content when `produce` is set, else skips it by itself.
  const char* RunOrSkip(bool produce, const char* text, OutputStream* output, CContext* caller);
  // The test text: the "expr" parameter, else the whole parameter text.
  const char* TestText() const;
};

// SHOWIF: the content runs when the test holds.
class CShowContext : public CHideContext {
 public:
  CShowContext(CContext* parent, const char* name) : CHideContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// Skips the body of `context` by itself; reports "MissingClosure" naming the
// tag when its closing tag is missing (the rest of the page is then dropped).
const char* SkipOwnBody(CContext* context, const char* text, OutputStream* output);
