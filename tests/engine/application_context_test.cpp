// The application context without a request: stored values hide the
// engine's values, names it does not know pass on, and its keyword list
// ends with the global math variables. A value without parameters steps over
// one character after its name, whatever it is.
#include "engine/application_context.h"

#include <gtest/gtest.h>

#include <string>

#include "base/output_stream.h"
#include "engine/browser_context.h"
#include "engine/html_form_context.h"
#include "tags/shared/autonumber_store.h"

namespace {

struct Page {
  std::string Run(const char* text) {
    OutputStream out(256);
    top.Run(text, &out, &top);
    return out.Str();
  }
  CHTMLFormContext root{nullptr, "HTMLFORM"};
  CApplicationContext application{&root, nullptr};
  CBrowserContext browser{&application, nullptr};
  CContext top{&browser, "FUNCTIONSPACE"};
};

TEST(ApplicationContext, StoredValuesComeFirst) {
  Page page;
  EXPECT_EQ(page.Run("[freememory]|[math]freememory=7[/math]|[freememory]|[FreeMemory x]"),
            "0|7|7|7x]");
  EXPECT_EQ(page.Run("[text]version=mine[/text][version]"), "mine");
  EXPECT_EQ(page.Run("[nosuchvalue]|[freememoryx]|[thisurl]"),
            "[nosuchvalue]|[freememoryx]|[thisurl]");
}

TEST(ApplicationContext, LastAutonumberAndRandom) {
  Page page;
  EXPECT_EQ(page.Run("<[lastautonumber]>[lastrandom]"), "<>0");
  page.application.Stores()->Get<AutonumberStore>()->last = 42;
  EXPECT_EQ(page.Run("[lastautonumber]"), "42");
  std::string random = page.Run("[random]");
  ASSERT_FALSE(random.empty());
  EXPECT_LT(std::stoi(random), 100);
  EXPECT_EQ(page.Run("[lastrandom]"), random);
}

TEST(ApplicationContext, KeywordsEndWithGlobalMathVariables) {
  Page page;
  page.Run("[math show=F]alpha=1;beta=2[/math]");
  OutputStream out(1024);
  page.application.WriteKeywords(&out);
  std::string keywords = out.Str();
  EXPECT_EQ(keywords.rfind("XMLDATA VERSION DATE ", 0), 0u) << keywords;
  EXPECT_NE(keywords.find(" WEBSERVER alpha beta "), std::string::npos) << keywords;
}

}  // namespace
