/*
 * Holds the page's FUNCTIONSPACE context, which answers names only from its own stores through
 * ResolveStoredValue.
 */
#include "engine/function_space.h"

CFunctionSpaceContext::CFunctionSpaceContext(CContext* parentContext)
    : CContext(parentContext, "FUNCTIONSPACE") {}

const char* CFunctionSpaceContext::ResolveName(const char* text, OutputStream* output,
                                               CContext* caller) {
  return ResolveStoredValue(this, stores_, text, output, caller);
}
