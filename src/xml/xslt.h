// Compiled XSLT 1.0 stylesheets and transformations. Stylesheets run under
// security preferences that forbid writing files, creating folders and
// writing to the network; documents they name (xsl:import, xsl:include,
// document()) are read through the calling thread's XmlSourceScope only.
// A stylesheet is used by one thread at a time.
#pragma once

#include <libxslt/xsltInternals.h>

#include <memory>
#include <string>
#include <string_view>

#include "xml/xml_document.h"
#include "xml/xml_messages.h"

class XsltStylesheet {
 public:
  explicit XsltStylesheet(xsltStylesheetPtr style) : style_(style) {}
  ~XsltStylesheet();
  XsltStylesheet(const XsltStylesheet&) = delete;
  XsltStylesheet& operator=(const XsltStylesheet&) = delete;

  xsltStylesheetPtr Style() const { return style_; }

 private:
  xsltStylesheetPtr style_;  // owned, with its document
};

struct XsltCompileResult {
  std::shared_ptr<XsltStylesheet> stylesheet;  // null when it did not compile
  XmlMessages errors;
};

// Compiles the stylesheet `text`; `systemId` names it in messages and is
// the base of the documents it names.
XsltCompileResult CompileXslt(std::string_view text, const std::string& systemId);

// Transforms `source` with `stylesheet`, appending the serialised result to
// `output`. On failure returns false with the messages in `errors`.
bool ApplyXslt(const XsltStylesheet& stylesheet, const XmlDocument& source, std::string& output,
               XmlMessages& errors);
