/*
 * Compiles XSLT stylesheets from text and runs them over parsed documents, gathering the library's
 * messages into an XmlMessages list through an XmlMessageCapture that lives for each call.
 * CompileXslt hands back a shared XsltStylesheet that owns the compiled stylesheet. ApplyXslt runs
 * that stylesheet on a new transform context that uses the default security preferences, then
 * appends the serialised result to the caller's string.
 */
#include "xml/xslt.h"

#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

XsltStylesheet::~XsltStylesheet() { xsltFreeStylesheet(style_); }

XsltCompileResult CompileXslt(std::string_view text, const std::string& systemId) {
  XsltCompileResult result;
  xmlDocPtr doc = ParseXmlTree(text, systemId, result.errors);
  if (doc == nullptr) return result;
  XmlMessageCapture capture(result.errors);
  xsltStylesheetPtr style = xsltParseStylesheetDoc(doc);
  // A null stylesheet leaves the parsed document with this function, so it is freed here; once a
  // stylesheet exists it owns the document.
  if (style == nullptr) {
    xmlFreeDoc(doc);
  } else if (style->errors != 0) {
    xsltFreeStylesheet(style);  // frees the document too
  } else {
    result.stylesheet = std::make_shared<XsltStylesheet>(style);
    return result;
  }
  // Every path that returns without a stylesheet carries at least one message, even when the
  // library reported none.
  if (result.errors.empty())
    result.errors.push_back({systemId, 0, 0, "The stylesheet did not compile"});
  return result;
}

bool ApplyXslt(const XsltStylesheet& stylesheet, const XmlDocument& source, std::string& output,
               XmlMessages& errors) {
  XmlMessageCapture capture(errors);
  xsltTransformContextPtr ctxt = xsltNewTransformContext(stylesheet.Style(), source.Doc());
  if (ctxt == nullptr) {
    errors.push_back({"", 0, 0, "The transformation could not start"});
    return false;
  }
  xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), ctxt);
  xmlDocPtr result =
      xsltApplyStylesheetUser(stylesheet.Style(), source.Doc(), nullptr, nullptr, nullptr, ctxt);
  // A returned document is not enough: the context state also reports errors and stops that can
  // still leave a partial result.
  bool failed =
      result == nullptr || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED;
  xsltFreeTransformContext(ctxt);
  if (!failed) {
    xmlChar* bytes = nullptr;
    int length = 0;
    // A nonzero return from serialising turns a successful transformation into a failure, and
    // nothing is appended.
    if (xsltSaveResultToString(&bytes, &length, result, stylesheet.Style()) == 0) {
      if (bytes != nullptr) output.append(reinterpret_cast<const char*>(bytes), length);
    } else {
      failed = true;
    }
    xmlFree(bytes);
  }
  xmlFreeDoc(result);
  if (failed && errors.empty()) errors.push_back({"", 0, 0, "The transformation failed"});
  return !failed;
}
