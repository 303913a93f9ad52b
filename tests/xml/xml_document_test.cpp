/*
 * Tests ParseXml, which returns a shared document, or none on failure, plus errors with file, line
 * and column. The cases cover well-formed input, the position of a mismatch, empty text, unbound
 * prefixes, external and recursive entities, external DTDs, XInclude and very deep nesting.
 */
#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "entity_bomb.h"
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
  // The mismatched end tag is on the second line, which the error reports.
  EXPECT_EQ(bad.errors[0].line, 2);
  EXPECT_GT(bad.errors[0].column, 0);
  EXPECT_NE(bad.errors[0].message.find("mismatch"), std::string::npos);

  EXPECT_FALSE(ParseXml("", "").document);
  // Prefix q is never declared, so the parse fails.
  EXPECT_FALSE(ParseXml("<r xmlns:p='u'><q:a/></r>", "").document);  // unbound prefix
}

// Documents from outside read no local file and no network, and do not
// expand without bound: each is refused with its reason, or parses with the
// reference left unread.
TEST_F(XmlDocumentTest, HostileDocumentsReadNothingAndStayBounded) {
  const struct {
    std::string text;
    const char* error;  // the first error, "" when the document parses
    const char* kept;   // in the parsed document, serialized
  } cases[] = {
      {"<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>",
       "External entity not loaded: file:///etc/passwd", ""},
      {"<!DOCTYPE r [<!ENTITY % p SYSTEM 'file:///etc/passwd'> %p;]><r/>",
       "External entity not loaded: file:///etc/passwd", ""},
      {"<!DOCTYPE r [<!ENTITY x SYSTEM 'http://127.0.0.1:1/x'>]><r>&x;</r>",
       "External entity not loaded: http://127.0.0.1:1/x", ""},
      {"<!DOCTYPE r SYSTEM 'file:///etc/passwd'><r>root</r>", "", "<r>root</r>"},
      {"<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='/etc/passwd' "
       "parse='text'/></r>",
       "", "<xi:include href=\"/etc/passwd\" parse=\"text\"/></r>"},
      {EntityBomb("r"), "Detected an entity reference loop", ""},
      {"<!DOCTYPE r [<!ENTITY e 'x&amp;y'>]><r>&e;</r>", "", "<r>x&amp;y</r>"},
  };
  // Each case either fails with exactly the given first message, or parses without errors and
  // keeps the given text once serialized: the external DTD is not loaded, the XInclude stays a
  // plain element, and an internal entity still expands.
  for (const auto& c : cases) {
    XmlParseResult result = ParseXml(c.text, "");
    if (*c.error) {
      EXPECT_FALSE(result.document) << c.text.substr(0, 80);
      ASSERT_FALSE(result.errors.empty()) << c.text.substr(0, 80);
      EXPECT_EQ(result.errors[0].message, c.error);
    } else {
      ASSERT_TRUE(result.document) << c.text.substr(0, 80);
      EXPECT_TRUE(result.errors.empty()) << c.text.substr(0, 80);
      std::string serialized = SerializeXmlNode(result.document->Node());
      EXPECT_NE(serialized.find(c.kept), std::string::npos) << serialized;
      EXPECT_EQ(serialized.find("root:"), std::string::npos) << serialized;
    }
  }
}

// A hundred thousand open elements give no document and at least one error.
TEST_F(XmlDocumentTest, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  XmlParseResult result = ParseXml(deep, "");
  EXPECT_FALSE(result.document);
  EXPECT_FALSE(result.errors.empty());
}

}  // namespace
