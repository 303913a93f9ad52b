/*
 * Builds and runs the test page's context chain. The constructor creates each context with the
 * previous one as its parent, Run interprets a template with the innermost context, and Push adds
 * a context that then becomes the innermost.
 */
#include "../support/test_page.h"

#include <cstdio>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/function_space.h"
#include "engine/html_form_context.h"

TestPage::TestPage(const char* form) {
  contexts_.push_back(std::make_unique<CHTMLFormContext>(nullptr, "HTMLFORM"));
  Root()->OwnParams()->Parse(form, false);
  contexts_.push_back(std::make_unique<CApplicationContext>(Root(), nullptr));
  contexts_.push_back(std::make_unique<CBrowserContext>(Application(), nullptr));
  // The function space takes the browser context, the last one pushed, as its parent.
  contexts_.push_back(std::make_unique<CFunctionSpaceContext>(contexts_.back().get()));
}

// Pops the innermost context first, so each context is destroyed before the one it was built on.
TestPage::~TestPage() {
  while (!contexts_.empty()) contexts_.pop_back();
}

std::string TestPage::Run(const char* text) {
  OutputStream out(1024);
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
  // Always appends all four parameters, so unused ones leave empty pieces: ("IfNotFound", "THEN")
  // ends in "<br>THEN<br><br><br>".
  for (const char* p : {p1, p2, p3, p4}) s += std::string("<br>") + p;
  return s;
}
