// CHTMLFormContext: a context that holds parameters and stores. As the page's
// root ("HTMLFORM") its parameters are the request's form and query fields
// and its text variables are the insecure ones; as a scope ("SCOPE", a
// function call, an included template) it owns the scope's stores, which end
// with it. Its parameters and stored values are answered as [name] values.
// The page's root also answers CART: the cart number of the page (the
// request's cart field, a cart variable, the cart hook's answer or a new
// number, after the preference CartMode).
#pragma once

#include <string>

#include "engine/context.h"
#include "engine/page_stores.h"

class CHTMLFormContext : public CContext {
 public:
  static constexpr std::size_t kCartNumberMax = 63;

  CHTMLFormContext(CContext* parent, const char* name);

  // With an output, a non-empty NAME parameter becomes the instance name; the
  // body then runs with this context as caller.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  // "params_string", CART in the page's root, then a parameter of that name
  // (unless it names a registered tag), then the stored values.
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;
  // The base test, or the word is one of the parameters.
  bool IsKnownName(const char* text) override;
  PageStores* Stores() override { return &stores_; }

  // The cart number made for this form (made on first use).
  const char* GeneratedCartNumber();

 private:
  // The text CART shows in the page's root.
  std::string CartNumber();
  // The cart hook's answer, asked once per form.
  const std::string& HookCartNumber();

  PageStores stores_;                  // variables and attached stores
  char cartNumber_[kCartNumberMax + 1];  // the cart number made for this form; empty until made
  std::string hookCart_;                 // the cart hook's answer
  bool hookAsked_ = false;               // hookCart_ is set
  bool inHook_ = false;                  // the cart hook runs (CART does not ask it again)
};
