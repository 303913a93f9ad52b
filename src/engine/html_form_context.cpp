#include "engine/html_form_context.h"

#include <cstring>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "commerce/cart_hook.h"
#include "commerce/cart_name.h"
#include "engine/interpreter.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

namespace {

constexpr const char kParamsString[] = "params_string";

}  // namespace

CHTMLFormContext::CHTMLFormContext(CContext* parentContext, const char* contextName)
    : CContext(parentContext, contextName) {
  cartNumber_[0] = '\0';
  keywords = "CART";
}

const char* CHTMLFormContext::GeneratedCartNumber() {
  if (!cartNumber_[0]) BoundedCopy(cartNumber_, NewCartNumber().c_str(), kCartNumberMax);
  return cartNumber_;
}

const std::string& CHTMLFormContext::HookCartNumber() {
  if (!hookAsked_ && !inHook_) {
    inHook_ = true;
    hookCart_ = RunCartHook(this, GeneratedCartNumber(), true);
    inHook_ = false;
    hookAsked_ = true;
  }
  return hookCart_;
}

std::string CHTMLFormContext::CartNumber() {
  const long mode = PrefNumberValue(PrefNumber::CartMode);
  const bool hook = mode == 1 && !inHook_;
  if (const char* field = Params()->Find("CART")) return hook ? HookCartNumber() : field;
  const char* variable = stores_.TextVariables().Get("CART");
  if (variable && *variable && *variable != openChar) return variable;
  if (mode == 2) return std::string();
  return hook ? HookCartNumber() : std::string(GeneratedCartNumber());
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
  if (!parent && MatchKeyword(text, "CART") && std::strcmp(name, "HTMLFORM") == 0) {
    if (output) output->Write(CartNumber());
    return AfterValueName(text, std::strlen("CART"));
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
