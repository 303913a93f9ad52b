// The XML tags: XMLPARSE keeps a parsed document under a name for the rest of
// the page, XMLNODE, XMLNODES and XMLNODEATTRIBUTES address nodes (by an
// indexed, named or XPath path, from a stored entry or from the enclosing
// node tag) and answer their names and values, XMLCREATENODE appends an
// element, XSL keeps a compiled stylesheet and XSLT writes a transformation
// into the page. Documents, references and stylesheets live in the page's
// XML store (a store of the APPLICATION context); a running node tag shares
// the document it walks, so a document replaced meanwhile stays valid.
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/error_context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/xml_page_io.h"
#include "xml/xml_node.h"
#include "xml/xml_path.h"
#include "xml/xml_store.h"
#include "xml/xslt.h"

namespace {

struct XmlPageStore : PageStore {
  XmlStore store;
};

// The page's XML store, or null for a tag run outside a page.
XmlStore* XmlStoreOf(CContext* context) {
  CContext* app = FindContextNamed(context, "APPLICATION");
  PageStores* stores = app ? app->Stores() : nullptr;
  return stores ? &stores->Get<XmlPageStore>()->store : nullptr;
}

const XmlNodeEntry* FindNodeEntry(CContext* context, const char* name) {
  XmlStore* store = XmlStoreOf(context);
  return store ? store->FindNode(name) : nullptr;
}

void StoreNodeEntry(CContext* context, const char* name, XmlNodeEntry entry) {
  if (XmlStore* store = XmlStoreOf(context)) store->StoreNode(name, std::move(entry));
}

const char* ParamOr(const CContext* context, const char* name, const char* fallback = "") {
  const char* value = context->Param(name);
  return value ? value : fallback;
}

// Interprets a tag's body into a buffer; returns the position after the tag.
const char* RunBody(CContext* context, const char* text, OutputStream& body, CContext* caller) {
  return context->CContext::Run(text, &body, caller);
}

// A node tag: the node it stands for while its body runs.
class CXmlNodeHolder : public CContext {
 public:
  CXmlNodeHolder(CContext* parent, const char* name, const char* errorName)
      : CContext(parent, name), errorName_(errorName) {}
  // The current node, with the document that keeps it alive; node null when none.
  virtual XmlNodeEntry Current() const = 0;

 protected:
  // The answers common to XMLNODE and XMLNODES, or null.
  const char* ResolveNodeValue(const char* text, OutputStream* output, CContext* caller);
  // The node tag around this one, or null.
  CXmlNodeHolder* Enclosing() const;

  const char* errorName_;  // the name errors are reported under
};

CXmlNodeHolder* CXmlNodeHolder::Enclosing() const {
  return dynamic_cast<CXmlNodeHolder*>(FindContextNamed(parent, "XMLNODES", "XMLNODE"));
}

const char* CXmlNodeHolder::ResolveNodeValue(const char* text, OutputStream* output,
                                             CContext* caller) {
  enum Word { kName, kValue, kIsContainer, kContent, kSetValue, kSetAttribute };
  static const char* const kWords[] = {"NAME",    "VALUE",    "ISCONTAINER",
                                       "CONTENT", "SETVALUE", "SETATTRIBUTE"};
  int word = -1;
  for (int i = 0; i < 6 && word < 0; ++i) {
    if (MatchKeyword(text, kWords[i])) word = i;
  }
  if (word < 0) return nullptr;
  const char* after = text + std::strlen(kWords[word]);
  xmlNode* node = Current().node;
  if (word == kSetValue || word == kSetAttribute) {
    ValueParams params(this, after, output, caller);
    if (output != nullptr && node != nullptr) {
      const char* value = params.Find("value");
      std::string textValue = value ? value : "";
      if (word == kSetValue) {
        if (SetXmlNodeValue(node, textValue) == XmlSetResult::kReadOnly) {
          ReportError(this, output, errorName_, "Cannot change the value of the read-only node",
                      XmlNodeName(node).c_str());
        }
      } else if (const char* attribute = params.Find("name")) {
        SetXmlAttribute(node, attribute, textValue);
      }
    }
    return params.Next();
  }
  if (output != nullptr && node != nullptr) {
    switch (word) {
      case kName:
        output->Write(XmlNodeName(node));
        break;
      case kValue:
        output->Write(XmlNodeValue(node));
        break;
      case kIsContainer:
        output->Put(IsXmlContainer(node) ? 'T' : 'F');
        break;
      default:
        output->Write(SerializeXmlNode(node));
        break;
    }
  }
  return ReadValueParams(caller, after, nullptr);
}

// [XMLPARSE var=name source=file-or-URL]document[/XMLPARSE]
class CXmlParseContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

const char* CXmlParseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
  OutputStream body;
  const char* after = RunBody(this, text, body, caller);
  const char* var = Param("var");
  if (var == nullptr) {
    ReportError(this, output, kErrXMLParse, "Missing Required Parameter: var");
    return after;
  }
  const char* source = Param("source");
  if (*var == '\0' || (body.GetSize() == 0 && source == nullptr)) return after;
  std::string systemId;
  std::string bytes;
  if (source != nullptr && !ReadPageSource(this, source, output, systemId, bytes)) return after;
  XmlParseResult parsed = ParseXml(
      source ? std::string_view(bytes) : std::string_view(body.Data(), body.GetSize()), systemId);
  WriteXmlErrors(output, parsed.errors);
  if (parsed.document) {
    xmlNode* node = parsed.document->Node();
    StoreNodeEntry(this, var, {std::move(parsed.document), node});
  }
  return after;
}

// [XMLNODE ref=name path=path var=name]...[/XMLNODE]
class CXmlNodeContext : public CXmlNodeHolder {
 public:
  CXmlNodeContext(CContext* parent, const char* name) : CXmlNodeHolder(parent, name, kErrXMLNode) {
    keywords = "NAME VALUE ISCONTAINER CONTENT SETVALUE SETATTRIBUTE";
  }
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    return ResolveNodeValue(text, output, caller);
  }
  XmlNodeEntry Current() const override { return current_; }

 private:
  XmlNodeEntry current_;  // the node addressed
};

const char* CXmlNodeContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
  const char* ref = Param("ref");
  std::string path = ParamOr(this, "path");
  XmlMessages errors;
  if (ref != nullptr) {
    const XmlNodeEntry* entry = FindNodeEntry(this, ref);
    xmlNode* node = entry ? FindXmlNode(entry->node, path, errors) : nullptr;
    if (node == nullptr) {
      ReportError(this, output, kErrXMLNode, "Container/Path Not Found:", ref);
      return CContext::Run(text, nullptr, caller);
    }
    current_ = {entry->document, node};
  } else {
    CXmlNodeHolder* enclosing = Enclosing();
    if (enclosing == nullptr) {
      ReportError(this, output, kErrXMLNode, "Cannot find XMLNode/s container");
      return CContext::Run(text, nullptr, caller);
    }
    XmlNodeEntry start = enclosing->Current();
    xmlNode* node = start.node ? FindXmlNode(start.node, path, errors) : nullptr;
    if (node == nullptr) return CContext::Run(text, nullptr, caller);
    current_ = {start.document, node};
  }
  const char* var = Param("var");
  if (var != nullptr && *var != '\0') StoreNodeEntry(this, var, current_);
  return CContext::Run(text, output, this);
}

// [XMLNODES ref=name path=path name=filter exact=F]...[/XMLNODES]
class CXmlNodesContext : public CXmlNodeHolder {
 public:
  CXmlNodesContext(CContext* parent, const char* name)
      : CXmlNodeHolder(parent, name, kErrXMLNodes) {
    keywords = "INDEX NUMFOUND NAME VALUE ISCONTAINER CONTENT SETVALUE SETATTRIBUTE";
  }
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;
  XmlNodeEntry Current() const override {
    return {document_, index_ < nodes_.size() ? nodes_[index_] : nullptr};
  }

 private:
  std::shared_ptr<XmlDocument> document_;  // keeps the nodes alive
  std::vector<xmlNode*> nodes_;             // the nodes that pass the filter
  std::size_t index_ = 0;                   // the current node, from 0
};

const char* CXmlNodesContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
  const char* ref = Param("ref");
  std::string path = ParamOr(this, "path");
  XmlMessages errors;
  bool found = false;
  xmlNode* first = nullptr;
  if (ref != nullptr) {
    const XmlNodeEntry* entry = FindNodeEntry(this, ref);
    if (entry != nullptr) {
      first = FindXmlNodeRun(entry->node, path, found, errors);
      document_ = entry->document;
    }
    if (!found) {
      ReportError(this, output, kErrXMLNodes, "Container/Path Not Found:", ref);
      return CContext::Run(text, nullptr, caller);
    }
  } else {
    CXmlNodeHolder* enclosing = Enclosing();
    if (enclosing == nullptr) {
      ReportError(this, output, kErrXMLNodes, "Cannot find XMLNode/s container");
      return CContext::Run(text, nullptr, caller);
    }
    XmlNodeEntry start = enclosing->Current();
    if (start.node != nullptr) first = FindXmlNodeRun(start.node, path, found, errors);
    if (!found) {
      ReportError(this, output, kErrXMLNodes, "Cannot find path", path.c_str());
      return CContext::Run(text, nullptr, caller);
    }
    document_ = start.document;
  }
  std::string exact = ParamOr(this, "exact");
  nodes_ = CollectXmlNodes(first, ParamOr(this, "name"), exact != "F" && exact != "f");
  if (nodes_.empty()) return CContext::Run(text, nullptr, caller);
  const char* after = nullptr;
  for (index_ = 0; index_ < nodes_.size(); ++index_) {
    after = CContext::Run(text, output, this);
    if (after == nullptr) break;
  }
  return after;
}

const char* CXmlNodesContext::ResolveName(const char* text, OutputStream* output,
                                          CContext* caller) {
  bool index = MatchKeyword(text, "INDEX");
  if (!index && !MatchKeyword(text, "NUMFOUND")) return ResolveNodeValue(text, output, caller);
  StreamWriteInt(output, index ? static_cast<std::int64_t>(index_ + 1)
                               : static_cast<std::int64_t>(nodes_.size()));
  return ReadValueParams(caller, text + std::strlen(index ? "INDEX" : "NUMFOUND"), nullptr);
}

// [XMLNODEATTRIBUTES ref=name path=path]...[/XMLNODEATTRIBUTES]
class CXmlNodeAttributesContext : public CContext {
 public:
  CXmlNodeAttributesContext(CContext* parent, const char* name) : CContext(parent, name) {
    keywords = "INDEX NUMFOUND NAME VALUE";
  }
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

 private:
  xmlNode* Target(OutputStream* output, bool& reported);

  std::shared_ptr<XmlDocument> document_;  // keeps the attributes alive
  std::vector<xmlAttr*> attributes_;        // of the node addressed
  std::size_t index_ = 0;                   // the current attribute, from 0
};

xmlNode* CXmlNodeAttributesContext::Target(OutputStream* output, bool& reported) {
  XmlMessages errors;
  std::string path = ParamOr(this, "path");
  if (const char* ref = Param("ref")) {
    const XmlNodeEntry* entry = FindNodeEntry(this, ref);
    if (entry == nullptr) return nullptr;
    document_ = entry->document;
    return FindXmlNode(entry->node, path, errors);
  }
  auto* enclosing = dynamic_cast<CXmlNodeHolder*>(FindContextNamed(parent, "XMLNODES", "XMLNODE"));
  if (enclosing == nullptr) {
    ReportError(this, output, kErrXMLNodeAttributes, "Cannot find XMLNodes container");
    reported = true;
    return nullptr;
  }
  XmlNodeEntry start = enclosing->Current();
  document_ = start.document;
  if (start.node == nullptr || path.empty()) return start.node;
  for (xmlNode* child = start.node->children; child != nullptr; child = child->next) {
    if (TextCompare(XmlNodeName(child).c_str(), path.c_str()) == 0) return child;
  }
  return nullptr;
}

const char* CXmlNodeAttributesContext::Run(const char* text, OutputStream* output,
                                           CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
  bool reported = false;
  xmlNode* node = Target(output, reported);
  if (node != nullptr && node->type == XML_ELEMENT_NODE) {
    for (xmlAttr* a = node->properties; a != nullptr; a = a->next) attributes_.push_back(a);
  }
  if (attributes_.empty()) return CContext::Run(text, nullptr, caller);
  const char* after = nullptr;
  for (index_ = 0; index_ < attributes_.size(); ++index_) {
    after = CContext::Run(text, output, this);
    if (after == nullptr) break;
  }
  return after;
}

const char* CXmlNodeAttributesContext::ResolveName(const char* text, OutputStream* output,
                                                   CContext* caller) {
  static const char* const kWords[] = {"INDEX", "NUMFOUND", "NAME", "VALUE"};
  for (int word = 0; word < 4; ++word) {
    if (!MatchKeyword(text, kWords[word])) continue;
    if (output != nullptr && index_ < attributes_.size()) {
      xmlNode* attribute = reinterpret_cast<xmlNode*>(attributes_[index_]);
      if (word == 0) StreamWriteInt(output, static_cast<std::int64_t>(index_ + 1));
      if (word == 1) StreamWriteInt(output, static_cast<std::int64_t>(attributes_.size()));
      if (word == 2) output->Write(XmlNodeName(attribute));
      if (word == 3) output->Write(XmlNodeValue(attribute));
    }
    return ReadValueParams(caller, text + std::strlen(kWords[word]), nullptr);
  }
  return nullptr;
}

// [XMLCREATENODE ref=name path=path]name=n&value=v[/XMLCREATENODE]
class CXmlCreateNodeContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

const char* CXmlCreateNodeContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
  OutputStream body;
  const char* after = RunBody(this, text, body, caller);
  XmlMessages errors;
  std::string path = ParamOr(this, "path");
  xmlNode* target = nullptr;
  if (const char* ref = Param("ref")) {
    const XmlNodeEntry* entry = FindNodeEntry(this, ref);
    target = entry ? FindXmlNode(entry->node, path, errors) : nullptr;
    if (target == nullptr) {
      ReportError(this, output, kErrXMLCreateNode, "Container/Path Not Found:", ref);
      return after;
    }
  } else {
    auto* enclosing =
        dynamic_cast<CXmlNodeHolder*>(FindContextNamed(parent, "XMLNODES", "XMLNODE"));
    if (enclosing == nullptr) {
      ReportError(this, output, kErrXMLNode, "Cannot find XMLNode/s container");
      return after;
    }
    XmlNodeEntry start = enclosing->Current();
    target = start.node ? FindXmlNode(start.node, path, errors) : nullptr;
    if (target == nullptr) return after;
  }
  CgiParameters params;
  params.Parse(body.Str().c_str(), syntax.attributeParams);
  const char* element = params.Find("name");
  const char* value = params.Find("value");
  if (element != nullptr) AppendXmlElement(target, element, value ? value : "");
  return after;
}

// [XSL var=name source=file-or-URL]stylesheet[/XSL]
class CXslContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// Compiles the stylesheet from `source` or `body`; reports failure under
// `errorName`.
std::shared_ptr<XsltStylesheet> CompileStylesheet(CContext* context, const char* source,
                                                   const OutputStream& body, OutputStream* output,
                                                   const char* errorName) {
  std::string systemId;
  std::string bytes;
  if (source != nullptr && !ReadPageSource(context, source, output, systemId, bytes))
    return nullptr;
  XmlSourceLoader loader = PageSourceLoader(context);
  XmlSourceScope scope(loader);
  XsltCompileResult compiled = CompileXslt(
      source ? std::string_view(bytes) : std::string_view(body.Data(), body.GetSize()), systemId);
  if (!compiled.stylesheet) {
    ReportError(context, output, errorName, "The stylesheet did not compile:",
                compiled.errors.empty() ? "" : compiled.errors.front().message.c_str());
  }
  return compiled.stylesheet;
}

const char* CXslContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
  OutputStream body;
  const char* after = RunBody(this, text, body, caller);
  const char* var = Param("var");
  if (var == nullptr) {
    ReportError(this, output, kErrXSLStyleSheet, "Missing Required Parameter: var");
    return after;
  }
  const char* source = Param("source");
  if (*var == '\0' || (body.GetSize() == 0 && source == nullptr)) return after;
  if (auto style = CompileStylesheet(this, source, body, output, kErrXSLStyleSheet)) {
    if (XmlStore* store = XmlStoreOf(this)) store->StoreStylesheet(var, std::move(style));
  }
  return after;
}

// [XSLT xslsource=... or xslref=name  xmlsource=...]document[/XSLT]
class CXsltContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

const char* CXsltContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
  OutputStream body;
  const char* after = RunBody(this, text, body, caller);
  const char* xslSource = Param("xslsource");
  const char* xslRef = Param("xslref");
  const char* xmlSource = Param("xmlsource");
  const char* xmlRef = Param("xmlref");
  if (!(xmlRef || xmlSource || body.GetSize() > 0) || !(xslRef || xslSource)) {
    ReportError(this, output, kErrXSLT, "Missing Required Parameters");
    return after;
  }
  if (xmlSource == nullptr && body.GetSize() == 0) {
    ReportError(this, output, kErrXSLT, "xmlref is not supported: give xmlsource or the document",
                xmlRef);
    return after;
  }
  std::shared_ptr<XsltStylesheet> style;
  if (xslSource != nullptr) {
    style = CompileStylesheet(this, xslSource, OutputStream(), output, kErrXSLT);
  } else {
    XmlStore* store = XmlStoreOf(this);
    style = store ? store->FindStylesheet(xslRef) : nullptr;
    if (!style) ReportError(this, output, kErrXSLT, "Stylesheet not found:", xslRef);
  }
  if (!style) return after;
  std::string systemId = "BriteMemBuffer";
  std::string bytes;
  if (xmlSource != nullptr && !ReadPageSource(this, xmlSource, output, systemId, bytes)) {
    return after;
  }
  XmlParseResult parsed =
      ParseXml(xmlSource ? std::string_view(bytes) : std::string_view(body.Data(), body.GetSize()),
               systemId);
  WriteXmlErrors(output, parsed.errors);
  if (!parsed.document) return after;
  XmlSourceLoader loader = PageSourceLoader(this);
  XmlSourceScope scope(loader);
  std::string result;
  XmlMessages errors;
  if (ApplyXslt(*style, *parsed.document, result, errors)) {
    output->Write(result);
  } else if (!errors.empty()) {
    WriteHtmlEscaped(output, errors.back().message.c_str());
  }
  return after;
}

}  // namespace

static const TagEntry kXmlTags[] = {
    {"XMLPARSE", MakeTag<CXmlParseContext>},
    {"XMLNODE", MakeTag<CXmlNodeContext>},
    {"XMLNODES", MakeTag<CXmlNodesContext>},
    {"XMLNODEATTRIBUTES", MakeTag<CXmlNodeAttributesContext>},
    {"XMLCREATENODE", MakeTag<CXmlCreateNodeContext>},
    {"XSL", MakeTag<CXslContext>},
    {"XSLT", MakeTag<CXsltContext>},
};
static const TagFamily kXmlFamily(kXmlTags);
