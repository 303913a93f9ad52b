// CHTMLFormContext: a context that holds parameters and stores. As the page's
// root ("HTMLFORM") its parameters are the request's form and query fields
// and its text variables are the insecure ones; as a scope ("SCOPE", a
// function call, an included template) it owns the scope's stores, which end
// with it. Its parameters and stored values are answered as [name] values.
#pragma once

#include "engine/context.h"
#include "engine/page_stores.h"

class CHTMLFormContext : public CContext {
 public:
  static constexpr std::size_t kCartNumberMax = 63;

  CHTMLFormContext(CContext* parent, const char* name);

  // With an output, a non-empty NAME parameter becomes the instance name; the
  // body then runs with this context as caller.
  const char* Run(const char* text, COutputStream* output, CContext* caller) override;
  // "params_string", then a parameter of that name (unless it names a
  // registered tag), then the stored values.
  const char* ResolveName(const char* text, COutputStream* output, CContext* caller) override;
  // The base test, or the word is one of the parameters.
  bool IsKnownName(const char* text) override;
  CPageStores* Stores() override { return &stores_; }

  char cartNumber[kCartNumberMax + 1];  // the cart this form names; empty until produced
  bool cartProduced;                    // cartNumber has been produced

 private:
  CPageStores stores_;  // variables and attached stores
};
