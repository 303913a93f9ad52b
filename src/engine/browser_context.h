// CBrowserContext: the page's "BROWSER" context. It owns the response header
// list and the response cookie list that page processing writes out (names
// unique ignoring case, kept in descending order of the upper-cased names)
// and answers the request's values ([ipaddress], [thisurl], [getcookie x],
// [redirect url=...], ...). Header names, values and cookies set here never
// hold CR or LF, so request data cannot split the response headers. Lives
// for one page.
#pragma once

#include "engine/context.h"
#include "engine/variables.h"

// The browser's value names as [listalltags] shows them.
extern const char* const kBrowserValueList;

class CBrowserContext : public CContext {
 public:
  CBrowserContext(CContext* parent, RequestData* request);

  const char* ResolveName(const char* text, COutputStream* output, CContext* caller) override;

  CTextVarStore& HeaderList() { return headers_; }
  const CTextVarStore& HeaderList() const { return headers_; }
  CTextVarStore& CookieList() { return cookies_; }
  const CTextVarStore& CookieList() const { return cookies_; }
  // Writes "\r\nSet-Cookie: name=value" for each response cookie, in order.
  void WriteCookieLines(COutputStream* output) const;

 private:
  CTextVarStore headers_;  // response headers: name, value
  CTextVarStore cookies_;  // response cookies: name, value with attributes
};
