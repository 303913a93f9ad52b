/*
 * Implements the context of parameters and stores. ResolveName tries PARAMS_STRING first, then
 * CART in a parentless HTMLFORM, then a parameter of that name, then the stores. CartNumber works
 * out CART from the CartMode preference. The order is the request's CART field, then a CART text
 * variable, then nothing in mode 2. Otherwise the answer is the hook's in mode 1, or a generated
 * number. The generated number and the hook's answer are each made at most once per context.
 */
#include "engine/html_form_context.h"

#include <cstring>
#include <string_view>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "commerce/cart_hook.h"
#include "commerce/cart_name.h"
#include "engine/interpreter.h"
#include "engine/name_lookup.h"
#include "engine/tag_grammar.h"

namespace {

constexpr std::string_view kParamsString = "PARAMS_STRING";

}  // namespace

CHTMLFormContext::CHTMLFormContext(CContext* parentContext, const char* contextName)
    : CContext(parentContext, contextName) {
  // An empty text means GeneratedCartNumber has not made a number yet.
  cartNumber_[0] = '\0';
  // The base IsKnownName test compares against this first keyword.
  keywords = "CART";
}

const char* CHTMLFormContext::GeneratedCartNumber() {
  // The number is cut to kCartNumberMax characters; later calls return the same number.
  if (!cartNumber_[0]) BoundedCopy(cartNumber_, NewCartNumber().c_str(), kCartNumberMax);
  return cartNumber_;
}

const std::string& CHTMLFormContext::HookCartNumber() {
  // inHook_ stops a CART asked by the hook's own code from running the hook again. hookAsked_ then
  // keeps its answer, even an empty one.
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
  // With a CART field, mode 1 outside the hook returns the hook's answer; any other case returns
  // the field.
  if (const char* field = Params()->Find("CART")) return hook ? HookCartNumber() : field;
  const char* variable = stores_.TextVariables().Get("CART");
  // A variable that is empty or starts with the open character is passed over.
  if (variable && *variable && *variable != syntax.open) return variable;
  // Mode 2 makes no number: without a field or a variable, CART is empty.
  if (mode == 2) return std::string();
  return hook ? HookCartNumber() : std::string(GeneratedCartNumber());
}

const char* CHTMLFormContext::Run(const char* text, OutputStream* output, CContext*) {
  const char* scopeName = Param("NAME");
  // With a null output the body is only skipped, so no instance name is set.
  if (output && scopeName && *scopeName) BoundedCopy(instanceName, scopeName, kInstanceNameMax);
  return Interpret(this, text, output, this);
}

const char* CHTMLFormContext::ResolveName(const char* text, OutputStream* output,
                                          CContext* caller) {
  NameAt word(text);
  if (word->Is(kParamsString)) {
    StreamWrite(output, Params()->GetText());
    return AfterValueName(text, kParamsString.size());
  }
  // Only a parentless context named HTMLFORM answers CART. Scopes pass it on to their parameters
  // and stores.
  if (!parent && word->Is("CART") && std::strcmp(name, "HTMLFORM") == 0) {
    if (output) output->Write(CartNumber());
    return AfterValueName(text, 4);
  }
  if (word->length == 0) return nullptr;
  const char* value = Params()->Find(word->word);
  // When the word also has a tag factory, the parameter is passed over and the stores are asked.
  if (value && !word->factory) {
    StreamWrite(output, value);
    return AfterValueName(text, word->length);
  }
  return ResolveStoredValue(this, stores_, text, output, caller);
}

bool CHTMLFormContext::IsKnownName(const char* text) {
  if (CContext::IsKnownName(text)) return true;
  if (!TextBeginsWith(text, syntax.prefix)) return false;
  char word[kValueWordMax + 1];
  // A word of zero length is never a known name.
  return ReadWord(text + syntax.prefixLength, word, kValueWordMax) > 0 && Params()->Find(word);
}
