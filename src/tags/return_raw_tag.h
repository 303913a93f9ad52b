// RETURNRAW: its interpreted body is the complete response (status line,
// headers, blank line, body) that replaces the page; "binarybody" names a
// file whose bytes become the response body. Ends the page by throwing the
// response (a OutputStream*) for page processing to send.
#pragma once

#include "engine/context.h"

class CReturnRawContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};
