// PageEnd: the one exception that ends a page early. Code below page
// processing throws it; page processing catches it and answers by its kind.
// Handlers that must let a page end pass (catch (...) around a nested run)
// catch it first and rethrow. Not a std::exception, so that no handler for
// ordinary failures takes it for one. Move-only: it owns the replacement
// response and is caught by reference, never copied.
#pragma once

#include <memory>
#include <utility>

#include "base/output_stream.h"

class PageEnd {
 public:
  enum class Kind {
    kOutOfMemory,       // an allocation failed: the page ends with the "LowRAM" report
    kCheckerFailed,     // the group checker failed other than by answering: the page
                        // ends with what was written so far, never unchecked
    kReplacedResponse,  // a complete response (status line, header lines, blank
                        // line, body) is sent instead of the page
  };

  static PageEnd OutOfMemory() { return PageEnd(Kind::kOutOfMemory, nullptr); }
  static PageEnd CheckerFailed() { return PageEnd(Kind::kCheckerFailed, nullptr); }
  // `response` must not be null.
  static PageEnd ReplacedResponse(std::unique_ptr<OutputStream> response) {
    return PageEnd(Kind::kReplacedResponse, std::move(response));
  }

  PageEnd(PageEnd&&) = default;
  PageEnd& operator=(PageEnd&&) = default;

  Kind GetKind() const { return kind_; }
  // Hands over the replacement response: null for the other kinds, and once taken.
  std::unique_ptr<OutputStream> TakeResponse() { return std::move(response_); }

 private:
  PageEnd(Kind kind, std::unique_ptr<OutputStream> response)
      : kind_(kind), response_(std::move(response)) {}

  Kind kind_;
  std::unique_ptr<OutputStream> response_;  // the replacement response, or null
};
