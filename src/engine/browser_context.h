// CBrowserContext: the page's "BROWSER" context. It owns the response header
// list and the response cookie list that page processing writes out (names
// unique ignoring case, kept in descending order of the upper-cased names)
// and answers the request's values. Lives for one page.
#pragma once

#include "engine/context.h"
#include "engine/variables.h"

class CBrowserContext : public CContext {
 public:
  CBrowserContext(CContext* parent, RequestData* request);

  CTextVarStore& HeaderList() { return headers_; }
  const CTextVarStore& HeaderList() const { return headers_; }
  CTextVarStore& CookieList() { return cookies_; }
  const CTextVarStore& CookieList() const { return cookies_; }

 private:
  CTextVarStore headers_;  // response headers: name, value
  CTextVarStore cookies_;  // response cookies: name, value with attributes
};
