/*
 * Builds a small page for tests: a chain of contexts from the parsed form up to a function space,
 * in which template text runs and its output comes back as a string. Contexts are kept in a
 * vector, each new one taking the previous as its parent, and Push adds one more on top.
 */
#include "test_page.h"

#include <cstdio>

#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/output_stream.h"
#include "engine/page_stores.h"
#include "frontend/cgi_parameters.h"

namespace {

// Stands in for the application context: instance "global", page-wide
// stores, no system values.
class CTestApplicationContext : public CContext {
 public:
  explicit CTestApplicationContext(CContext* parent) : CContext(parent, "APPLICATION") {
    // snprintf keeps the name within the field's size.
    std::snprintf(instanceName, sizeof instanceName, "global");
  }
  const char* ResolveName(const char* text, COutputStream* output, CContext* caller) override {
    return ResolveStoredValue(this, stores_, text, output, caller);
  }
  CPageStores* Stores() override { return &stores_; }

 private:
  CPageStores stores_;  // the global stores
};

}  // namespace

TestPage::TestPage(const char* form) {
  contexts_.push_back(std::make_unique<CHTMLFormContext>(nullptr, "HTMLFORM"));
  // The form context is the root; its parameters are parsed from `form` before the application
  // context is added with it as parent.
  Root()->OwnParams()->Parse(form, false);
  contexts_.push_back(std::make_unique<CTestApplicationContext>(Root()));
  contexts_.push_back(std::make_unique<CContext>(Application(), "FUNCTIONSPACE"));
}

TestPage::~TestPage() {
  while (!contexts_.empty()) contexts_.pop_back();
}

std::string TestPage::Run(const char* text) {
  COutputStream out(1024);
  Top()->Run(text, &out, Top());
  return out.Str();
}

CContext* TestPage::Push(std::unique_ptr<CContext> context) {
  contexts_.push_back(std::move(context));
  return Top();
}

std::string ErrorText(const char* name, const char* p1, const char* p2, const char* p3,
                      const char* p4) {
  std::string s = std::string("An unknown error occurred:<br>") + name;
  // Each of the four parts follows the name after its own <br>.
  for (const char* p : {p1, p2, p3, p4}) s += std::string("<br>") + p;
  return s;
}
