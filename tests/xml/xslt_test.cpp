/*
 * Tests XSLT support: CompileXslt turns stylesheet text into a shared stylesheet or errors, and
 * ApplyXslt runs it on a parsed document, writing the output text and collecting messages.
 * XmlStore, tested at the end, keeps named nodes and stylesheets. The fixture wraps a body in an
 * XSLT 1.0 stylesheet element, and Run clears errors_ before each transform and checks its success
 * flag.
 */
#include "xml/xslt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "xml/xml_library.h"
#include "xml/xml_node.h"
#include "xml/xml_path.h"
#include "xml/xml_source.h"
#include "xml/xml_store.h"

namespace {

class XsltTest : public ::testing::Test {
 protected:
  void SetUp() override { InitXmlLibraries(); }

  static std::shared_ptr<XsltStylesheet> Compile(const std::string& body) {
    XsltCompileResult compiled = CompileXslt(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" + body +
            "</xsl:stylesheet>",
        "");
    EXPECT_TRUE(compiled.stylesheet) << (compiled.errors.empty() ? "" : compiled.errors[0].message);
    return compiled.stylesheet;
  }

  // Returns the output even when the run is expected to fail, so callers can check what was
  // written.
  std::string Run(const XsltStylesheet& style, const char* xml, bool expectOk = true) {
    XmlParseResult doc = ParseXml(xml, "");
    EXPECT_TRUE(doc.document);
    std::string out;
    errors_.clear();
    EXPECT_EQ(ApplyXslt(style, *doc.document, out, errors_), expectOk);
    return out;
  }

  XmlMessages errors_;
};

TEST_F(XsltTest, TransformsToText) {
  auto style = Compile(
      "<xsl:output method='html'/><xsl:template match='/'><ul><xsl:for-each "
      "select='r/i'><li><xsl:value-of select='.'/></li></xsl:for-each></ul></xsl:template>");
  ASSERT_TRUE(style);
  // HTML output puts each list element on its own line, keeps "&amp;" escaped and adds no XML
  // declaration.
  EXPECT_EQ(Run(*style, "<r><i>a</i><i>b&amp;</i></r>"),
            "<ul>\n<li>a</li>\n<li>b&amp;</li>\n</ul>\n");
}

TEST_F(XsltTest, CompileErrorsAreReported) {
  XsltCompileResult bad = CompileXslt(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><xsl:value-of select='(('/></xsl:template></xsl:stylesheet>",
      "");
  EXPECT_FALSE(bad.stylesheet);
  EXPECT_FALSE(bad.errors.empty());
  // Unclosed markup, and a document that is not a stylesheet, give no stylesheet either.
  EXPECT_FALSE(CompileXslt("<not-closed>", "").stylesheet);
  EXPECT_FALSE(CompileXslt("<plain/>", "").stylesheet);
}

TEST_F(XsltTest, RuntimeErrorsFailTheTransformation) {
  auto style = Compile(
      "<xsl:template match='/'><xsl:message terminate='yes'>stop "
      "here</xsl:message></xsl:template>");
  ASSERT_TRUE(style);
  // terminate='yes' fails the run, and its text reaches the errors.
  Run(*style, "<r/>", false);
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(errors_[0].message.find("stop here"), std::string::npos);
}

TEST_F(XsltTest, DocumentsAreReadOnlyThroughTheCallersLoader) {
  auto style = Compile(
      "<xsl:template match='/'>[<xsl:value-of "
      "select=\"document('/etc/hostname')\"/>]</xsl:template>");
  ASSERT_TRUE(style);
  // With no loader in scope the document() call reads nothing: the result is empty, yet the run
  // succeeds with an error recorded.
  EXPECT_EQ(Run(*style, "<r/>"), "<?xml version=\"1.0\"?>\n[]\n");
  EXPECT_FALSE(errors_.empty());

  std::string asked;
  XmlSourceLoader loader = [&](const std::string& uri, std::string& bytes, std::string&) {
    asked = uri;
    bytes = "<d>from loader</d>";
    return true;
  };
  XmlSourceScope scope(loader);
  // With a loader in scope the URI reaches it exactly as written in the stylesheet, and its bytes
  // become the document.
  EXPECT_EQ(Run(*style, "<r/>"), "<?xml version=\"1.0\"?>\n[from loader]\n");
  EXPECT_EQ(asked, "/etc/hostname");
}

TEST_F(XsltTest, StylesheetsCannotWriteFiles) {
  std::string target = ::testing::TempDir() + "xslt_written_" + std::to_string(getpid());
  auto style = CompileXslt(
      "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><xsl:document href='" +
          target + "'><x/></xsl:document></xsl:template></xsl:stylesheet>",
      "");
  ASSERT_TRUE(style.stylesheet);
  // The xsl:document element is refused at run time: the run fails, the output stays empty, the
  // error names the target and no file appears.
  EXPECT_EQ(Run(*style.stylesheet, "<r/>", false), "");
  std::string messages;
  for (const XmlMessage& e : errors_) messages += e.message + "\n";
  EXPECT_NE(messages.find("File write for " + target + " refused"), std::string::npos) << messages;
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  // Removes the file should one have been written.
  unlink(target.c_str());
}

TEST(XmlStoreTest, NamesIgnoreCaseAndReferencesOutliveReplacedDocuments) {
  InitXmlLibraries();
  XmlStore store;
  auto first = ParseXml("<r><a>old</a></r>", "").document;
  store.StoreNode("Doc", {first, first->Node()});
  XmlMessages errors;
  xmlNode* a = FindXmlNode(first->Node(), "/r/a", errors);
  store.StoreNode("ref", {first, a});
  // Drops the test's own hold on the first document; the store's two entries still refer to it.
  first.reset();

  auto second = ParseXml("<r><a>new</a></r>", "").document;
  // Storing under "DOC" replaces "Doc", as names ignore case.
  store.StoreNode("DOC", {second, second->Node()});
  ASSERT_NE(store.FindNode("doc"), nullptr);
  EXPECT_EQ(store.FindNode("doc")->document, second);
  const XmlNodeEntry* ref = store.FindNode("REF");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(XmlNodeValue(ref->node), "old");  // still valid: the reference holds its document

  std::string longName(80, 'n');
  store.StoreNode(longName, {second, second->Node()});
  // Only the first 63 characters of a name are compared, so a lookup sharing them with the stored
  // 80-character name still finds it.
  EXPECT_NE(store.FindNode(longName.substr(0, 63) + "different tail"), nullptr);
  EXPECT_EQ(store.FindNode("missing"), nullptr);
  // Stylesheets are looked up apart from nodes, so a node's name finds no stylesheet.
  EXPECT_EQ(store.FindStylesheet("doc"), nullptr);
}

}  // namespace
