// A page's context chain for engine tests, as page processing builds it:
// "HTMLFORM" (root: form fields, insecure variables) -> "APPLICATION" (global
// variables, system values) -> "BROWSER" (request values) -> "FUNCTIONSPACE",
// without a request record. Templates run with the innermost context.
// Tests that need more contexts in the chain insert them with Push.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"

class TestPage {
 public:
  // `form` is the URL-encoded form text the root context holds.
  explicit TestPage(const char* form = "");
  ~TestPage();
  TestPage(const TestPage&) = delete;
  TestPage& operator=(const TestPage&) = delete;

  // Interprets `text` with the innermost context and returns the output.
  std::string Run(const char* text);

  // Adds a context below the innermost one (the page owns it); it becomes the
  // innermost context and runs the following templates.
  CContext* Push(std::unique_ptr<CContext> context);

  CContext* Root() const { return contexts_.front().get(); }
  CContext* Application() const { return contexts_[1].get(); }
  CContext* Top() const { return contexts_.back().get(); }

 private:
  std::vector<std::unique_ptr<CContext>> contexts_;  // root first
};

// The text the error report writes for `name` when no message table exists.
std::string ErrorText(const char* name, const char* p1 = "", const char* p2 = "",
                      const char* p3 = "", const char* p4 = "");
