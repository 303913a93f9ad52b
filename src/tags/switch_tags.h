// SWITCH with its CASE and DEFAULT branches. CASE compares its "VALUE" with
// the switch's as text (ignoring ASCII case unless the switch asks for
// case=T); every matching CASE runs. DEFAULT runs unless a CASE interpreted
// before it matched. CASE and DEFAULT bind to the nearest enclosing SWITCH
// when created.
#pragma once

#include "engine/context.h"
#include "tags/branch_context.h"

class CSwitchContext : public CContext {
 public:
  static constexpr const char* kTag = "SWITCH";
  CSwitchContext(CContext* parent, const char* name) : CContext(parent, name) {}
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;

  bool matched = false;        // a CASE has matched so far
  bool caseSensitive = false;  // CASE values compare byte for byte
};

class CCaseContext : public CBranchContext<CSwitchContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

class CDefaultContext : public CBranchContext<CSwitchContext> {
 public:
  using CBranchContext::CBranchContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};
