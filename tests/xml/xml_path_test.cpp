/*
 * Tests the path helpers on parsed documents: FindXmlNode resolves a named, indexed or XPath path
 * to one node, FindXmlNodeRun finds the start of a sibling run and sets a found flag,
 * CollectXmlNodes filters a run by name, and the value and change functions read and edit nodes.
 * The fixture keeps the parsed document in document_, so the raw xmlNode pointers it hands out
 * stay valid for the whole test.
 */
#include "xml/xml_path.h"

#include <gtest/gtest.h>

#include <string>

#include "xml/xml_document.h"
#include "xml/xml_library.h"
#include "xml/xml_node.h"

namespace {

class XmlPathTest : public ::testing::Test {
 protected:
  void SetUp() override { InitXmlLibraries(); }

  xmlNode* Parse(const char* text) {
    XmlParseResult result = ParseXml(text, "");
    EXPECT_TRUE(result.document);
    document_ = result.document;
    return document_->Node();
  }

  std::shared_ptr<XmlDocument> document_;
  XmlMessages errors_;
};

TEST_F(XmlPathTest, ThreeKindsOfPathReachTheSameNode) {
  xmlNode* doc = Parse("<r>\n <a>1</a>\n <b>2</b>\n <a>3</a>\n</r>");
  // "named:" matches names in any case and "(2)" picks the second same-named sibling, "indexed:"
  // counts from 1, and "xpath:", a leading "/" or "//" mark XPath; all six reach the third element
  // under r, whose value is 3.
  for (const char* path : {"named:r/a(2)", "NAMED:R/A(2)", "indexed:1/3", "xpath:/r/a[2]",
                           "/r/a[2]", "//a[. = '3']"}) {
    xmlNode* node = FindXmlNode(doc, path, errors_);
    ASSERT_NE(node, nullptr) << path;
    EXPECT_EQ(XmlNodeValue(node), "3") << path;
  }
  // An empty path gives back the starting node.
  EXPECT_EQ(FindXmlNode(doc, "", errors_), doc);
  // Paths that find nothing, a zero index and an XPath that yields a number all return null
  // without adding errors; only the malformed XPath below adds one.
  for (const char* path : {"named:r/c", "named:r/a(3)", "named:r/a(0)", "indexed:1/4", "indexed:2",
                           "indexed:0", "/r/c", "count(/r/a)"}) {
    EXPECT_EQ(FindXmlNode(doc, path, errors_), nullptr) << path;
  }
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(FindXmlNode(doc, "xpath:/r/[", errors_), nullptr);
  EXPECT_FALSE(errors_.empty());
}

TEST_F(XmlPathTest, XPathUsesTheDocumentElementsPrefixesFromTheStart) {
  xmlNode* doc = Parse("<p:r xmlns:p='urn:p'><p:a>1</p:a><p:a>2</p:a></p:r>");
  // The root's prefix p works in XPath without being declared to it, and a relative XPath runs
  // from the node passed in.
  xmlNode* root = FindXmlNode(doc, "/p:r", errors_);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(XmlNodeName(root), "p:r");
  xmlNode* second = FindXmlNode(root, "p:a[2]", errors_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(XmlNodeValue(second), "2");
  EXPECT_EQ(FindXmlNode(root, "named:p:a(2)", errors_), second);
}

TEST_F(XmlPathTest, NodeRunsAndFilters) {
  xmlNode* doc = Parse("<r><a/><ab/>text<b/><A/></r>");
  bool found = false;
  // For a named path the run is the found node's children, here a, ab, b and A, with the text node
  // not counted; with true the name must match ignoring case (a and A), while with false names
  // starting with "a" count too, adding ab.
  xmlNode* first = FindXmlNodeRun(doc, "named:r", found, errors_);
  EXPECT_TRUE(found);
  EXPECT_EQ(CollectXmlNodes(first, "", true).size(), 4u);
  EXPECT_EQ(CollectXmlNodes(first, "a", true).size(), 2u);
  EXPECT_EQ(CollectXmlNodes(first, "a", false).size(), 3u);

  // For an XPath the run starts at the matched node itself and goes on through its following
  // siblings.
  xmlNode* from_b = FindXmlNodeRun(doc, "/r/b", found, errors_);
  ASSERT_TRUE(found);
  EXPECT_EQ(CollectXmlNodes(from_b, "", true).size(), 2u);  // b and its following sibling

  // The flag tells a missing path (false) from a found node that has no children (true with a null
  // run).
  EXPECT_EQ(FindXmlNodeRun(doc, "named:x", found, errors_), nullptr);
  EXPECT_FALSE(found);
  xmlNode* empty = FindXmlNodeRun(doc, "named:r/a", found, errors_);
  EXPECT_TRUE(found);
  EXPECT_EQ(empty, nullptr);
}

TEST_F(XmlPathTest, ValuesAndChanges) {
  xmlNode* doc = Parse("<r k='v'><a>x &amp; y</a><b><c/></b><e/><!--note--></r>");
  xmlNode* r = FindXmlNode(doc, "/r", errors_);
  xmlNode* a = FindXmlNode(doc, "/r/a", errors_);
  xmlNode* b = FindXmlNode(doc, "/r/b", errors_);
  xmlNode* e = FindXmlNode(doc, "/r/e", errors_);
  xmlNode* comment = FindXmlNode(doc, "/r/comment()", errors_);
  xmlNode* attr = FindXmlNode(doc, "/r/@k", errors_);
  ASSERT_TRUE(r && a && b && e && comment && attr);

  // Text, comment and document nodes get fixed names; an element's value decodes entities, an
  // attribute's value is its text, and an element holding only child elements has an empty value.
  EXPECT_EQ(XmlNodeName(a->children), "#text");
  EXPECT_EQ(XmlNodeName(comment), "#comment");
  EXPECT_EQ(XmlNodeName(doc), "#document");
  EXPECT_EQ(XmlNodeValue(a), "x & y");
  EXPECT_EQ(XmlNodeValue(b), "");
  EXPECT_EQ(XmlNodeValue(attr), "v");
  // Only b, which has a child element, counts as a container.
  EXPECT_FALSE(IsXmlContainer(a));
  EXPECT_TRUE(IsXmlContainer(b));
  EXPECT_FALSE(IsXmlContainer(e));
  EXPECT_EQ(SerializeXmlNode(a), "<a>x &amp; y</a>");

  // New values are stored as text and escaped when serialized; an element with no text child, a
  // comment and the document refuse a value.
  EXPECT_EQ(SetXmlNodeValue(a, "<new>"), XmlSetResult::kSet);
  EXPECT_EQ(SetXmlNodeValue(attr, "w&"), XmlSetResult::kSet);
  EXPECT_EQ(SetXmlNodeValue(e, "z"), XmlSetResult::kNoTextChild);
  EXPECT_EQ(SetXmlNodeValue(comment, "z"), XmlSetResult::kReadOnly);
  EXPECT_EQ(SetXmlNodeValue(doc, "z"), XmlSetResult::kReadOnly);
  // Attributes are added or replaced on elements only and need a valid name; new elements need a
  // valid name and cannot become a second root.
  EXPECT_TRUE(SetXmlAttribute(e, "n", "1"));
  EXPECT_TRUE(SetXmlAttribute(r, "k", "2"));
  EXPECT_FALSE(SetXmlAttribute(e, "bad name", "1"));
  EXPECT_FALSE(SetXmlAttribute(comment, "n", "1"));
  EXPECT_NE(AppendXmlElement(b, "d", "t<"), nullptr);
  EXPECT_EQ(AppendXmlElement(b, "1bad", ""), nullptr);
  EXPECT_EQ(AppendXmlElement(doc, "second-root", ""), nullptr);
  EXPECT_EQ(SerializeXmlNode(doc),
            "<r k=\"2\"><a>&lt;new&gt;</a><b><c/><d>t&lt;</d></b><e n=\"1\"/><!--note--></r>");
}

// All ten thousand siblings are collected, the last still holding its value.
TEST_F(XmlPathTest, LongSiblingRunsAreCollectedInOnePass) {
  std::string text = "<r>";
  for (int i = 0; i < 10000; ++i) text += "<i>" + std::to_string(i) + "</i>";
  text += "</r>";
  xmlNode* doc = Parse(text.c_str());
  bool found = false;
  auto nodes = CollectXmlNodes(FindXmlNodeRun(doc, "/r", found, errors_)->children, "i", true);
  ASSERT_EQ(nodes.size(), 10000u);
  EXPECT_EQ(XmlNodeValue(nodes[9999]), "9999");
}

}  // namespace
