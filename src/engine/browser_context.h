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

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

  TextVarStore& HeaderList() { return headers_; }
  const TextVarStore& HeaderList() const { return headers_; }
  TextVarStore& CookieList() { return cookies_; }
  const TextVarStore& CookieList() const { return cookies_; }
  // Writes "\r\nSet-Cookie: name=value" for each response cookie, in order.
  void WriteCookieLines(OutputStream* output) const;

 private:
  TextVarStore headers_;  // response headers: name, value
  TextVarStore cookies_;  // response cookies: name, value with attributes
};
