// Values that write more than the loops that ran them (a copy of the page, array
// elements substituted into ARRAYGET's content) count against the page's output
// limit: a page that keeps doubling itself stops with the limit's report.
#include <gtest/gtest.h>

#include <string>

#include "../support/test_page.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "engine/interpreter.h"

namespace {

constexpr long long kLimit = 1 << 20;

class ObjectOutputLimits : public ::testing::Test {
 protected:
  ObjectOutputLimits() : saved_(GetInterpretLimits()) {
    InterpretLimits limits;
    limits.maxBytes = kLimit;
    SetInterpretLimits(limits);
    page_.Top()->request = &request_;
    request_.output = &out_;
  }
  ~ObjectOutputLimits() override { SetInterpretLimits(saved_); }

  // Runs `text` as the page body (the output VANTIX_TEMPLATE_RESULTS copies).
  std::string Run(const std::string& text) {
    out_.Reset();
    page_.Top()->Run(text.c_str(), &out_, page_.Top());
    return out_.Str();
  }

  InterpretLimits saved_;
  RequestData request_;
  OutputStream out_;
  TestPage page_;
};

const std::string kReport = "InterpretationLimit<br>FUNCTIONSPACE<br>output<br>1048576";

TEST_F(ObjectOutputLimits, TemplateResultsCopiesThePageOnce) {
  EXPECT_EQ(Run("ab[vantix_template_results]c"), "ababc");
  std::string doubling = std::string(1000, 'x');
  for (int i = 0; i < 20; ++i) doubling += "[vantix_template_results]";
  std::string out = Run(doubling);
  EXPECT_NE(out.find(kReport), std::string::npos);
  EXPECT_LT(out.size(), static_cast<std::size_t>(kLimit));
  EXPECT_EQ(Run("next"), "next");
}

TEST_F(ObjectOutputLimits, ArrayElementsCountAsOutput) {
  std::string page = "[arrayset name=a&dim=1](1)=" + std::string(1000, 'y') + "[/arrayset]";
  page += "[arrayget name=a]";
  for (int i = 0; i < 5000; ++i) page += "(1)";
  page += "[/arrayget]";
  std::string out = Run(page);
  EXPECT_NE(out.find(kReport), std::string::npos);
  EXPECT_LT(out.size(), static_cast<std::size_t>(2 * kLimit));
}

}  // namespace
