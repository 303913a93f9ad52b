#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "xml/xml_library.h"
#include "xml/xml_node.h"

namespace {

class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { InitXmlLibraries(); }
};

TEST_F(XmlDocumentTest, ParsesAndReportsErrorsWithPosition) {
  XmlParseResult good = ParseXml("<r><a>1</a></r>", "");
  ASSERT_TRUE(good.document);
  EXPECT_TRUE(good.errors.empty());

  XmlParseResult bad = ParseXml("<r>\n  <a></b>\n</r>", "feed.xml");
  EXPECT_FALSE(bad.document);
  ASSERT_FALSE(bad.errors.empty());
  EXPECT_EQ(bad.errors[0].file, "feed.xml");
  EXPECT_EQ(bad.errors[0].line, 2);
  EXPECT_GT(bad.errors[0].column, 0);
  EXPECT_NE(bad.errors[0].message.find("mismatch"), std::string::npos);

  EXPECT_FALSE(ParseXml("", "").document);
  EXPECT_FALSE(ParseXml("<r xmlns:p='u'><q:a/></r>", "").document);  // unbound prefix
}

TEST_F(XmlDocumentTest, ExternalEntitiesAndDoctypesReadNothing) {
  const char* attempts[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM 'file:///etc/passwd'> %p;]><r/>",
      "<!DOCTYPE r SYSTEM 'file:///etc/passwd'><r>root</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM 'http://127.0.0.1:1/x'>]><r>&x;</r>",
      "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='/etc/passwd' "
      "parse='text'/></r>",
  };
  for (const char* text : attempts) {
    XmlParseResult result = ParseXml(text, "");
    if (result.document) {
      EXPECT_EQ(SerializeXmlNode(result.document->Node()).find("root:"), std::string::npos) << text;
    }
  }
  XmlParseResult refused = ParseXml(attempts[0], "");
  EXPECT_FALSE(refused.document);
  ASSERT_FALSE(refused.errors.empty());
}

TEST_F(XmlDocumentTest, EntityExpansionIsCapped) {
  std::string laughs = "<!DOCTYPE r [<!ENTITY l0 'lollollollollollollollollollol'>";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><r>&l9;</r>";
  XmlParseResult result = ParseXml(laughs, "");
  EXPECT_FALSE(result.document);
  EXPECT_FALSE(result.errors.empty());

  XmlParseResult small = ParseXml("<!DOCTYPE r [<!ENTITY e 'x&amp;y'>]><r>&e;</r>", "");
  ASSERT_TRUE(small.document);
  EXPECT_EQ(SerializeXmlNode(small.document->Node()).find("<r>x&amp;y</r>") != std::string::npos,
            true);
}

TEST_F(XmlDocumentTest, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  XmlParseResult result = ParseXml(deep, "");
  EXPECT_FALSE(result.document);
  EXPECT_FALSE(result.errors.empty());
}

}  // namespace
