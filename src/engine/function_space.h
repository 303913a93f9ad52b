// CFunctionSpaceContext: the page's "FUNCTIONSPACE" context, the innermost of
// the page's fixed contexts. Its stores hold the functions defined with
// scope=global (and those defined outside any SCOPE); the names it answers
// are those of the registered store resolvers (function calls and
// VANTIX_TEMPLATE_RESULTS). It lives for one page.
#pragma once

#include "engine/context.h"
#include "engine/page_stores.h"

class CFunctionSpaceContext : public CContext {
 public:
  explicit CFunctionSpaceContext(CContext* parent);

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;
  PageStores* Stores() override { return &stores_; }

 private:
  PageStores stores_;  // the page's global functions
};
