#include "engine/html_form_context.h"

#include <cstring>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/interpreter.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

namespace {

constexpr const char kParamsString[] = "params_string";

}  // namespace

CHTMLFormContext::CHTMLFormContext(CContext* parentContext, const char* contextName)
    : CContext(parentContext, contextName), cartProduced(false) {
  cartNumber[0] = '\0';
  keywords = "CART";
}

const char* CHTMLFormContext::Run(const char* text, COutputStream* output, CContext*) {
  const char* scopeName = Param("NAME");
  if (output && scopeName && *scopeName) BoundedCopy(instanceName, scopeName, kInstanceNameMax);
  return Interpret(this, text, output, this);
}

const char* CHTMLFormContext::ResolveName(const char* text, COutputStream* output,
                                          CContext* caller) {
  if (MatchKeyword(text, kParamsString)) {
    StreamWrite(output, Params()->GetText());
    return AfterValueName(text, std::strlen(kParamsString));
  }
  char word[kValueWordMax + 1];
  std::size_t length = ReadWord(text, word, kValueWordMax);
  if (length == 0) return nullptr;
  const char* value = Params()->Find(word);
  if (value && !IsRegisteredTag(word)) {
    StreamWrite(output, value);
    return AfterValueName(text, length);
  }
  return ResolveStoredValue(this, stores_, text, output, caller);
}

bool CHTMLFormContext::IsKnownName(const char* text) {
  if (CContext::IsKnownName(text)) return true;
  if (!TextBeginsWith(text, tagPrefix)) return false;
  char word[kValueWordMax + 1];
  return ReadWord(text + prefixLength, word, kValueWordMax) > 0 && Params()->Find(word);
}
