/*
 * Answers the names of one error report. ResolveName writes the built message for ERRORMESSAGE as
 * it is. For the four parameters and the request values it asks ValueOf, and escapes the value
 * unless its bit in the page-text mask is set. A name ValueOf does not know gets null, so the loop
 * goes on to ask the reporting context's chain.
 */
#include "engine/error_context.h"

#include <cstring>

#include "base/request_data.h"
#include "engine/tag_grammar.h"

namespace {

// Stored in `keywords` by the constructor; space-separated, as CContext reads it.
constexpr const char* kKeywords =
    "PARAM1 PARAM2 PARAM3 PARAM4 ERRORMESSAGE TEMPLATE IPADDRESS REFERRER REFERER COMMAND";

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

CErrorContext::CErrorContext(CContext* reporter, const char* param1, const char* param2,
                             const char* param3, const char* param4, unsigned pageTextParams)
    : CContext(reporter, "ERROR"),
      params_{OrEmpty(param1), OrEmpty(param2), OrEmpty(param3), OrEmpty(param4)},
      pageTextParams_(pageTextParams),
      message_(100) {
  keywords = kKeywords;
}

const char* CErrorContext::ValueOf(const char* text, std::size_t* nameLength,
                                   bool* pageText) const {
  static const char* const kParams[] = {"PARAM1", "PARAM2", "PARAM3", "PARAM4"};
  *pageText = false;
  // Bit i belongs to PARAM(i+1). With mask 1, PARAM1 is written as it is and PARAM2 to PARAM4 are
  // escaped.
  for (int i = 0; i < 4; ++i) {
    if (MatchKeyword(text, kParams[i])) {
      *nameLength = 6;
      *pageText = (pageTextParams_ >> i) & 1u;
      return params_[i];
    }
  }
  // Without a request only the parameters are answered; request names go on up the chain.
  if (!request) return nullptr;
  struct RequestValue {
    const char* name;
    const char* value;
  } const values[] = {
      {"TEMPLATE", request->physicalPath}, {"IPADDRESS", request->clientAddress},
      {"REFERRER", request->referer},     {"REFERER", request->referer},
      {"COMMAND", request->pathArgs},      {"SOURCEFILE", request->sourceFile},
      {"THISURL", request->scriptName},
  };
  for (const RequestValue& v : values) {
    if (MatchKeyword(text, v.name)) {
      *nameLength = std::strlen(v.name);
      return v.value;
    }
  }
  return nullptr;
}

const char* CErrorContext::ResolveName(const char* text, OutputStream* output, CContext*) {
  constexpr std::size_t kMessageName = 12;
  if (MatchKeyword(text, "ERRORMESSAGE")) {
    if (output) output->Write(message_.Data(), message_.GetSize());  // already page text
    // The 12 characters of ERRORMESSAGE are passed over. ReadValueParams, with a null output,
    // skips any value parameters and returns the position after the value.
    return ReadValueParams(this, text + kMessageName, nullptr);
  }
  std::size_t length = 0;
  bool pageText = false;
  const char* value = ValueOf(text, &length, &pageText);
  // Null means the name is unknown or its request field is null; either way the parent is asked.
  if (!value) return nullptr;
  if (pageText) {
    StreamWrite(output, value);
  } else {
    WriteHtmlEscaped(output, value);
  }
  return ReadValueParams(this, text + length, nullptr);
}
