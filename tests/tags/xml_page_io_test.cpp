#include "tags/shared/xml_page_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/shop_sandbox.h"
#include "../support/work_folder.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_folders.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "xml/xml_document.h"
#include "xml/xml_library.h"
#include "xml/xslt.h"

namespace {

// A page of the sandbox "shop" whose folder holds one document.
class XmlPageSources : public ::testing::Test {
 protected:
  // The XML libraries are set up first, then the sandbox folder and its one document are made
  // before the request is filled, so the loader's checks find a real file.
  void SetUp() override {
    InitXmlLibraries();
    engine_ = EngineFolder();
    std::filesystem::create_directories("SandBoxes/shop");
    WorkFolder::Write("SandBoxes/shop/feed.xml", "<feed>inside</feed>");
    FillShopSandbox(request_, engine_, "/srv/web/shop/index.html");
    request_.output = &page_;
    SetCurrentRequest(&request_);
    context_.request = &request_;
  }
  void TearDown() override { SetCurrentRequest(nullptr); }

  // A new loader is built from the context for each call.
  bool Load(const std::string& uri, std::string& bytes, std::string& error) {
    return PageSourceLoader(&context_)(uri, bytes, error);
  }

  WorkFolder folder_;
  std::string engine_;
  RequestData request_;
  OutputStream page_;
  CContext context_{nullptr, "TEST"};
};

// A refused source returns false and leaves a reason in error: paths outside the sandbox or
// climbing out of it with "..", a missing file, an http address that cannot be reached, and an
// unsupported scheme.
TEST_F(XmlPageSources, SourcesAreReadOnlyWhereThePageMayRead) {
  std::string bytes;
  std::string error;
  EXPECT_TRUE(Load(engine_ + "/SandBoxes/shop/feed.xml", bytes, error)) << error;
  EXPECT_EQ(bytes, "<feed>inside</feed>");
  EXPECT_TRUE(Load("file://" + engine_ + "/SandBoxes/shop/feed.xml", bytes, error)) << error;
  bytes.clear();
  EXPECT_TRUE(Load("feed.xml", bytes, error)) << error;  // against the sandbox's folder
  EXPECT_EQ(bytes, "<feed>inside</feed>");

  struct Refused {
    std::string uri;
    const char* why;
  };
  const Refused refused[] = {
      {"/etc/hostname", "not allowed"},
      {"file:///etc/hostname", "not allowed"},
      {engine_ + "/SandBoxes/shop/../../vantix.ini", "not allowed"},
      {engine_ + "/SandBoxes/shop/missing.xml", "Unable to open"},
      {"../../vantix.ini", "Access to ../../vantix.ini is not allowed"},
      {"missing.xml", "Unable to open missing.xml"},
      {"http://127.0.0.1:1/feed.xml", "not available"},
      {"ftp://127.0.0.1/feed.xml", "Unsupported"},
  };
  for (const Refused& r : refused) {
    error.clear();
    EXPECT_FALSE(Load(r.uri, bytes, error)) << r.uri;
    EXPECT_NE(error.find(r.why), std::string::npos) << r.uri << ": " << error;
  }
}

// While the XmlSourceScope lives, document() goes through the page's loader, so the allowed feed
// writes "inside" and the refused system file gives an empty value instead of failing the
// transform.
TEST_F(XmlPageSources, StylesheetsReadThroughThePage) {
  auto style =
      CompileXslt(
          "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
          "<xsl:output method='text'/><xsl:template match='/'>[<xsl:value-of select=\"document('" +
              engine_ +
              "/SandBoxes/shop/feed.xml')\"/>|<xsl:value-of "
              "select=\"document('/etc/hostname')\"/>]</xsl:template>"
              "</xsl:stylesheet>",
          "")
          .stylesheet;
  ASSERT_TRUE(style);
  auto source = ParseXml("<r/>", "").document;
  XmlSourceLoader loader = PageSourceLoader(&context_);
  XmlSourceScope scope(loader);
  std::string out;
  XmlMessages errors;
  ASSERT_TRUE(ApplyXslt(*style, *source, out, errors));
  EXPECT_EQ(out, "[inside|]");
}

// File name and message are HTML-escaped before framing, and WriteSourceError adds its own fixed
// lines around the escaped message.
TEST(XmlPageMessages, MessagesAreFramedAndEscaped) {
  OutputStream out;
  WriteXmlErrors(&out, {{"a<b>.xml", 3, 7, "bad 'x' & \"y\""}});
  WriteSourceError(&out, "<nope>");
  EXPECT_EQ(
      out.Str(),
      "Fatal Error at file a&lt;b&gt;.xml<br>line: 3<br>column: 7<br>message: bad &#39;x&#39; "
      "&amp; &quot;y&quot;<br>An error occured during parsing<br>Message: &lt;nope&gt;<br>");
}

}  // namespace
