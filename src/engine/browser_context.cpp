/*
 * Answers the BROWSER context's names from the page's request and builds the response's headers
 * and cookies. ResolveName first rejects words whose length falls outside the range of the table
 * names. It then matches the word against kFieldValues, which write one request field through
 * Plain, and then against kHandledValues, whose handlers read parameters through ValueParams. The
 * setting handlers act only when an output stream is given, and they pass names and values through
 * HeaderSafe before storing them in the context's lists. Redirect builds a whole 302 response that
 * includes the cookies set so far.
 */
#include "engine/browser_context.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/cgi_parameters.h"
#include "base/header_text.h"
#include "base/output_stream.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "engine/browser_table.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/name_lookup.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "engine/value_params.h"

const char* const kBrowserValueList =
    "DOCUMENTROOT IPADDRESS REFERRER REFERER BROWSERNAME ISSECURECLIENT USERNAME PASSWORD COMMAND "
    "THISURL THISURLPLUSGET THISFILE THISHOST REDIRECT GETCOOKIE SETCOOKIE SETMIMEHEADER "
    "GETMIMEHEADER";

namespace {

constexpr std::size_t kRedirectCapacity = 256;

// What one browser value writes; `afterName` is the position after its name.
using BrowserHandler = const char* (*)(CBrowserContext& browser, const RequestData& request,
                                       const char* afterName, OutputStream* output,
                                       CContext* caller);

// Shared by the values that take no parameters. It writes `value` and returns the resume position
// that AfterValueName gives for the text after the name.
const char* Plain(const char* afterName, OutputStream* output, const char* value) {
  StreamWrite(output, value);
  return AfterValueName(afterName, 0);
}

const char* ThisUrl(CBrowserContext&, const RequestData& r, const char* afterName,
                    OutputStream* output, CContext*) {
  // Only the part of the script name before the first '?' is written, e.g. "/shop.cgi?id=4" gives
  // "/shop.cgi".
  const char* query = std::strchr(r.scriptName, '?');
  std::size_t length =
      query ? static_cast<std::size_t>(query - r.scriptName) : std::strlen(r.scriptName);
  StreamWrite(output, r.scriptName, length);
  return AfterValueName(afterName, 0);
}

const char* IsSecureClient(CBrowserContext&, const RequestData& r, const char* afterName,
                           OutputStream* output, CContext*) {
  // An agent with no matching table entry, or an entry whose flag is not 'T', gives "F".
  return Plain(afterName, output, TheBrowserTable().IsSecureClient(r.clientAgent) ? "T" : "F");
}

const char* ThisHost(CBrowserContext&, const RequestData& r, const char* afterName,
                     OutputStream* output, CContext*) {
  // The Host header is looked up only when the request has MIME headers.
  const char* host = r.mimeHeaders ? r.mimeHeaders->FindFrom("HOST", 0, false) : nullptr;
  return Plain(afterName, output, host);
}

const char* FromSet(CBrowserContext& browser, const CgiParameters* set, const char* afterName,
                    OutputStream* output, CContext* caller) {
  ValueParams params(&browser, afterName, output, caller);
  // Nothing is written when there is no output stream or the request lacks that set, but the
  // parameters are still consumed through Next.
  if (output && set) StreamWrite(output, set->Find(params.FindOrWhole("name")));
  return params.Next();
}

const char* GetCookie(CBrowserContext& browser, const RequestData& r, const char* afterName,
                      OutputStream* output, CContext* caller) {
  return FromSet(browser, r.cookies, afterName, output, caller);
}

const char* GetMimeHeader(CBrowserContext& browser, const RequestData& r, const char* afterName,
                          OutputStream* output, CContext* caller) {
  return FromSet(browser, r.mimeHeaders, afterName, output, caller);
}

// Sets `name` in a response list; names that hold nothing but line breaks
// are refused.
void SetInList(TextVarStore& list, const char* name, const char* value) {
  // Both the name and the value go through HeaderSafe before storing. A name that HeaderSafe
  // leaves empty is skipped, so no empty key enters the list.
  std::string safeName = HeaderSafe(name);
  if (!safeName.empty()) list.Set(safeName.c_str(), HeaderSafe(value).c_str());
}

const char* SetMimeHeader(CBrowserContext& browser, const RequestData&, const char* afterName,
                          OutputStream* output, CContext* caller) {
  ValueParams params(&browser, afterName, output, caller);
  const char* name = params.Find("NAME");
  const char* value = params.Find("VALUE");
  // NAME and VALUE are both required. If either is missing, or there is no output, nothing is set.
  if (output && name && value) SetInList(browser.HeaderList(), name, value);
  return params.Next();
}

const char* SetCookie(CBrowserContext& browser, const RequestData&, const char* afterName,
                      OutputStream* output, CContext* caller) {
  ValueParams params(&browser, afterName, output, caller);
  const char* name = params.Find("NAME");
  const char* value = params.Find("VALUE");
  if (!output || !name || !value) return params.Next();
  // The stored cookie is the value followed by any given attributes in table order, e.g. VALUE=a
  // PATH=/ with SECURE on gives "a; path=/; secure".
  std::string cookie = value;
  static const struct {
    const char* param;
    const char* prefix;
  } kAttributes[] = {{"EXPIRES", "; expires="}, {"PATH", "; path="}, {"DOMAIN", "; domain="}};
  for (const auto& a : kAttributes) {
    if (const char* v = params.Find(a.param)) cookie += std::string(a.prefix) + v;
  }
  if (IsSwitchOn(params.Find("SECURE"))) cookie += "; secure";
  SetInList(browser.CookieList(), name, cookie.c_str());
  return params.Next();
}

const char* Redirect(CBrowserContext& browser, const RequestData&, const char* afterName,
                     OutputStream* output, CContext* caller) {
  ValueParams params(&browser, afterName, output, caller);
  if (!output) return params.Next();
  const char* url = params.FindOrWhole("URL");
  // An empty parameter text and an empty URL are both reported as the required "url" parameter
  // missing.
  if (!*params.Text() || !*url) {
    ReportError(caller, output, kErrRequiredParam, "REDIRECT", "url");
    return params.Next();
  }
  // WriteCookieLines begins each line with CRLF, so the closing CRLF pair ends the last header
  // line and then the header block.
  auto response = std::make_unique<OutputStream>(kRedirectCapacity);
  response->WriteText("HTTP/1.0 302 Moved Temporarily\r\nLocation: ");
  response->Write(HeaderSafe(url));
  browser.WriteCookieLines(response.get());
  response->WriteText("\r\n\r\n");
  // The finished response is handed over with its ownership moved.
  ThrowReplacementResponse(std::move(response));
}

// Values that write one request field.
const struct {
  std::string_view name;
  const char* (*field)(const RequestData& r);
} kFieldValues[] = {
    {"DOCUMENTROOT", [](const RequestData& r) -> const char* { return r.docRootPrefix; }},
    {"IPADDRESS", [](const RequestData& r) -> const char* { return r.clientAddress; }},
    {"THISPORT", [](const RequestData& r) -> const char* { return r.serverPort; }},
    {"REFERRER", [](const RequestData& r) -> const char* { return r.referer; }},
    {"REFERER", [](const RequestData& r) -> const char* { return r.referer; }},
    {"BROWSERNAME", [](const RequestData& r) -> const char* { return r.clientAgent; }},
    {"USERNAME", [](const RequestData& r) -> const char* { return r.username; }},
    {"PASSWORD", [](const RequestData& r) -> const char* { return r.password; }},
    {"COMMAND", [](const RequestData& r) -> const char* { return r.pathArgs; }},
    {"THISURLPLUSGET", [](const RequestData& r) -> const char* { return r.scriptName; }},
    {"THISFILE", [](const RequestData& r) -> const char* { return r.physicalPath; }},
    {"HTTPMETHOD", [](const RequestData& r) -> const char* { return r.httpMethod; }},
};

// Values that need the context, parameters or more than one request field.
const struct {
  std::string_view name;
  BrowserHandler handler;
} kHandledValues[] = {
    {"ISSECURECLIENT", IsSecureClient},
    {"THISURL", ThisUrl},
    {"THISHOST", ThisHost},
    {"REDIRECT", Redirect},
    {"GETCOOKIE", GetCookie},
    {"SETCOOKIE", SetCookie},
    {"SETMIMEHEADER", SetMimeHeader},
    {"GETMIMEHEADER", GetMimeHeader},
};

}  // namespace

CBrowserContext::CBrowserContext(CContext* parent, RequestData* pageRequest)
    : CContext(parent, "BROWSER") {
  // The fixed list shown by [listalltags]; this context keeps the base WriteKeywords.
  request = pageRequest;
  keywords = kBrowserValueList;
}

// Each line starts with CRLF, so the caller writes the line end after the last cookie.
void CBrowserContext::WriteCookieLines(OutputStream* output) const {
  for (int i = 0; i < cookies_.Count(); ++i) {
    output->WriteText("\r\nSet-Cookie: ");
    output->WriteText(cookies_.At(i)->Name());
    output->Put('=');
    output->WriteText(cookies_.At(i)->Value());
  }
}

const char* CBrowserContext::ResolveName(const char* text, OutputStream* output,
                                         CContext* caller) {
  // Without a request, no browser value can be answered.
  if (!request) return nullptr;
  NameAt word(text);
  // Most names are no browser value: those of no value's length end here.
  static const auto [shortest, longest] = [] {
    std::size_t low = SIZE_MAX, high = 0;
    for (const auto& v : kFieldValues)
      low = std::min(low, v.name.size()), high = std::max(high, v.name.size());
    for (const auto& v : kHandledValues)
      low = std::min(low, v.name.size()), high = std::max(high, v.name.size());
    return std::pair<std::size_t, std::size_t>(low, high);
  }();
  if (word->length < shortest || word->length > longest) return nullptr;
  for (const auto& v : kFieldValues) {
    // Field values are tried before handled ones. The text after the name starts at the matched
    // table name's length.
    if (word->Is(v.name)) return Plain(text + v.name.size(), output, v.field(*request));
  }
  for (const auto& v : kHandledValues) {
    if (word->Is(v.name)) return v.handler(*this, *request, text + v.name.size(), output, caller);
  }
  return nullptr;
}
