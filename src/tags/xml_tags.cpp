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
#include "tags/shared/iterating_context.h"
#include "tags/shared/skip_content.h"
#include "tags/shared/xml_page_io.h"
#include "xml/xml_node.h"
#include "xml/xml_path.h"
#include "xml/xml_store.h"
#include "xml/xslt.h"

namespace {

// The APPLICATION context's page stores hand out one of these per type through
// Get<XmlPageStore>(); it holds the XML store that every tag in this file reads and writes.
struct XmlPageStore : PageStore {
  XmlStore store;
};

// The page's XML store, or null for a tag run outside a page.
XmlStore* XmlStoreOf(CContext* context) {
  // Null when no APPLICATION context encloses the tag or that context has no stores, so every
  // caller must handle a null store.
  CContext* app = FindContextNamed(context, "APPLICATION");
  PageStores* stores = app ? app->Stores() : nullptr;
  return stores ? &stores->Get<XmlPageStore>()->store : nullptr;
}

// Null both when there is no store and when nothing is stored under `name`.
const XmlNodeEntry* FindNodeEntry(CContext* context, const char* name) {
  XmlStore* store = XmlStoreOf(context);
  return store ? store->FindNode(name) : nullptr;
}

void StoreNodeEntry(CContext* context, const char* name, XmlNodeEntry entry) {
  // With no store the entry is dropped without any report.
  if (XmlStore* store = XmlStoreOf(context)) store->StoreNode(name, std::move(entry));
}

// A missing parameter yields `fallback`, an empty string unless given, so an absent path reaches
// the path lookups as "".
const char* ParamOr(const CContext* context, const char* name, const char* fallback = "") {
  const char* value = context->Param(name);
  return value ? value : fallback;
}

// Interprets a tag's body into a buffer; returns the position after the tag.
const char* RunBody(CContext* context, const char* text, OutputStream& body, CContext* caller) {
  // Calls the base class's Run by qualified name so the derived Run is not dispatched to again;
  // the body's output goes into `body`, not into the page.
  return context->CContext::Run(text, &body, caller);
}

// A node tag (XMLNODE or XMLNODES): the node it stands for while its body runs.
class XmlNodeHolder {
 public:
  virtual ~XmlNodeHolder() = default;
  // The current node, with the document that keeps it alive; node null when none.
  virtual XmlNodeEntry Current() const = 0;
};

// The node tag around `context`, or null.
XmlNodeHolder* EnclosingNode(const CContext* context) {
  // The search starts at the parent so a node tag never finds itself; the dynamic_cast gives null
  // when the context found is not a node tag.
  return dynamic_cast<XmlNodeHolder*>(FindContextNamed(context->parent, "XMLNODES", "XMLNODE"));
}

// The value names XMLNODE and XMLNODES answer for their node.
enum NodeWord : std::size_t { kName, kValue, kIsContainer, kContent, kSetValue, kSetAttribute };
// The order must match NodeWord, because FindAt returns an index into this table that is used
// directly as a NodeWord.
constexpr KeywordTable kNodeWords{"NAME",    "VALUE",    "ISCONTAINER",
                                  "CONTENT", "SETVALUE", "SETATTRIBUTE"};

// Set words take parameters and change the node instead of writing a value.
bool IsSetWord(std::size_t word) { return word == kSetValue || word == kSetAttribute; }

// Writes NAME, VALUE, ISCONTAINER or CONTENT of `node`.
void WriteNodeWord(xmlNode* node, std::size_t word, OutputStream& output) {
  // Any word past ISCONTAINER falls to the default and writes the serialized node; callers filter
  // out the set words first.
  switch (word) {
    case kName:
      output.Write(XmlNodeName(node));
      break;
    case kValue:
      output.Write(XmlNodeValue(node));
      break;
    case kIsContainer:
      output.Put(IsXmlContainer(node) ? 'T' : 'F');
      break;
    default:
      output.Write(SerializeXmlNode(node));
      break;
  }
}

// Answers SETVALUE or SETATTRIBUTE (its name ends at `after`) for `node`
// (may be null); errors are reported by `tag` under `errorName`.
const char* SetNodeWord(CContext* tag, const char* errorName, xmlNode* node, std::size_t word,
                        const char* after, OutputStream* output, CContext* caller) {
  // Reading the value parameters always happens, so the text after the word is consumed even when
  // nothing is changed.
  ValueParams params(tag, after, output, caller);
  // A null output means the tag is being skipped, and a null node means there is no current node;
  // in both cases nothing is set.
  if (output != nullptr && node != nullptr) {
    const char* value = params.Find("value");
    // A missing value parameter sets an empty string.
    std::string textValue = value ? value : "";
    if (word == kSetValue) {
      // Only the read-only outcome of setting a value is reported.
      if (SetXmlNodeValue(node, textValue) == XmlSetResult::kReadOnly) {
        ReportError(tag, output, errorName, "Cannot change the value of the read-only node",
                    XmlNodeName(node).c_str());
      }
    } else if (const char* attribute = params.Find("name")) {
      SetXmlAttribute(node, attribute, textValue);
    }
  }
  return params.Next();
}

// [XMLPARSE var=name source=file-or-URL]document[/XMLPARSE]
class CXmlParseContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

const char* CXmlParseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  // A null output means the tag is being skipped: the body is passed over without being run.
  if (output == nullptr) return SkipContent(this, text, caller);
  OutputStream body;
  // The body is run before the parameters are checked, so it is consumed even when var is missing.
  const char* after = RunBody(this, text, body, caller);
  const char* var = Param("var");
  if (var == nullptr) {
    ReportError(this, output, kErrXMLParse, "Missing Required Parameter: var");
    return after;
  }
  const char* source = Param("source");
  // An empty var, or no body and no source, parses nothing and reports nothing; when source is
  // given the body is ignored.
  if (*var == '\0' || (body.GetSize() == 0 && source == nullptr)) return after;
  std::string systemId;
  std::string bytes;
  if (source != nullptr && !ReadPageSource(this, source, output, systemId, bytes)) return after;
  // A document read from the body is parsed with an empty system id, because ReadPageSource fills
  // systemId only for a source.
  XmlParseResult parsed = ParseXml(
      source ? std::string_view(bytes) : std::string_view(body.Data(), body.GetSize()), systemId);
  // Parse messages are written to the page even when a document still results.
  WriteXmlErrors(output, parsed.errors);
  if (parsed.document) {
    // The root node is read before the document pointer is moved into the entry stored under var.
    xmlNode* node = parsed.document->Node();
    StoreNodeEntry(this, var, {std::move(parsed.document), node});
  }
  return after;
}

// [XMLNODE ref=name path=path var=name]...[/XMLNODE]
class CXmlNodeContext : public CContext, public XmlNodeHolder {
 public:
  CXmlNodeContext(CContext* parent, const char* name) : CContext(parent, name) {
    // Installing the node words makes ResolveName get called for NAME, VALUE and the rest inside
    // the body.
    keywords = kNodeWords.Text();
  }
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    // FindAt matches a word at the start of `text`; for "NAME]" it returns kName, and `after` then
    // points just past the four letters.
    std::size_t word = kNodeWords.FindAt(text);
    if (word == KeywordTable::kNone) return nullptr;
    const char* after = text + kNodeWords[word].size();
    if (IsSetWord(word)) {
      // The current node may be null here; SetNodeWord then consumes the parameters without
      // changing anything.
      return SetNodeWord(this, kErrXMLNode, current_.node, word, after, output, caller);
    }
    if (output != nullptr && current_.node != nullptr) WriteNodeWord(current_.node, word, *output);
    // Read words still consume any value parameters that follow them, but write nothing more.
    return ReadValueParams(caller, after, nullptr);
  }
  // The returned copy shares the document, so a nested tag keeps it alive on its own.
  XmlNodeEntry Current() const override { return current_; }

 private:
  XmlNodeEntry current_;  // the node addressed
};

const char* CXmlNodeContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return SkipContent(this, text, caller);
  const char* ref = Param("ref");
  std::string path = ParamOr(this, "path");
  XmlMessages errors;
  if (ref != nullptr) {
    const XmlNodeEntry* entry = FindNodeEntry(this, ref);
    // The path is resolved from the stored node; path messages collected in `errors` are not
    // written to the page.
    xmlNode* node = entry ? FindXmlNode(entry->node, path, errors) : nullptr;
    if (node == nullptr) {
      // A missing ref entry and an unresolved path give the same report, and the body is skipped.
      ReportError(this, output, kErrXMLNode, "Container/Path Not Found:", ref);
      return SkipContent(this, text, caller);
    }
    // Sharing the entry's document keeps the node valid even if the ref name is replaced while the
    // body runs.
    current_ = {entry->document, node};
  } else {
    // Without ref, the path is resolved from the current node of the nearest enclosing XMLNODE or
    // XMLNODES.
    XmlNodeHolder* enclosing = EnclosingNode(this);
    if (enclosing == nullptr) {
      ReportError(this, output, kErrXMLNode, "Cannot find XMLNode/s container");
      return SkipContent(this, text, caller);
    }
    XmlNodeEntry start = enclosing->Current();
    xmlNode* node = start.node ? FindXmlNode(start.node, path, errors) : nullptr;
    // Unlike the ref case, an unresolved path relative to the enclosing node is silent.
    if (node == nullptr) return SkipContent(this, text, caller);
    current_ = {start.document, node};
  }
  const char* var = Param("var");
  // var stores the addressed node under a second name that shares the same document.
  if (var != nullptr && *var != '\0') StoreNodeEntry(this, var, current_);
  // The body runs with this tag as caller, so node words inside it resolve through ResolveName.
  return CContext::Run(text, output, this);
}

// [XMLNODES ref=name path=path name=filter exact=F]...[/XMLNODES]
class CXmlNodesContext : public CIteratingContext, public XmlNodeHolder {
 public:
  CXmlNodesContext(CContext* parent, const char* name)
      : CIteratingContext(
            parent, name, kKeywords,
            {.nameFilter = true, .emptyNameKeepsAll = true, .exactOffOnlyAsF = true}) {}
  // Outside an item the node is null, so nested node tags and set words see no current node.
  XmlNodeEntry Current() const override { return {document_, HasItem() ? node_ : nullptr}; }

 private:
  // INDEX and NUMFOUND, then the node words.
  static constexpr KeywordTable kKeywords{"INDEX",       "NUMFOUND", "NAME",     "VALUE",
                                          "ISCONTAINER", "CONTENT",  "SETVALUE", "SETATTRIBUTE"};
  // Subtracting this maps a frame keyword to a NodeWord; for example ISCONTAINER at 4 becomes 2,
  // which is kIsContainer.
  static constexpr std::size_t kFirstNodeWord = 2;

  bool Open(OutputStream& output) override;
  std::size_t Count() override { return nodes_.size(); }
  // The name filter configured for the frame compares against these names.
  std::string ItemName(std::size_t item) override { return XmlNodeName(nodes_[item]); }
  void Select(std::size_t item, OutputStream&) override { node_ = nodes_[item]; }
  void Write(std::size_t keyword, OutputStream& output) override {
    WriteNodeWord(node_, keyword - kFirstNodeWord, output);
  }
  const char* Answer(std::size_t keyword, const char* after, OutputStream* output,
                     CContext* caller) override {
    std::size_t word = keyword - kFirstNodeWord;
    // INDEX and NUMFOUND (0 and 1) wrap to huge values when 2 is subtracted; those are not set
    // words, so they go to the frame along with the read words.
    if (!IsSetWord(word)) return CIteratingContext::Answer(keyword, after, output, caller);
    // Current() gives a null node when no item is selected, so nothing is set then.
    return SetNodeWord(this, kErrXMLNodes, Current().node, word, after, output, caller);
  }

  std::shared_ptr<XmlDocument> document_;  // keeps the nodes alive
  std::vector<xmlNode*> nodes_;            // the element nodes walked, filtered by the frame
  xmlNode* node_ = nullptr;                // the current node
};

bool CXmlNodesContext::Open(OutputStream& output) {
  const char* ref = Param("ref");
  std::string path = ParamOr(this, "path");
  XmlMessages errors;
  bool found = false;
  xmlNode* first = nullptr;
  if (ref != nullptr) {
    const XmlNodeEntry* entry = FindNodeEntry(this, ref);
    if (entry != nullptr) {
      // FindXmlNodeRun reports through `found` whether the path resolved and returns the first
      // node of the run; an unknown ref leaves `found` false.
      first = FindXmlNodeRun(entry->node, path, found, errors);
      document_ = entry->document;
    }
    if (!found) {
      ReportError(this, &output, kErrXMLNodes, "Container/Path Not Found:", ref);
      return false;
    }
  } else {
    XmlNodeHolder* enclosing = EnclosingNode(this);
    if (enclosing == nullptr) {
      ReportError(this, &output, kErrXMLNodes, "Cannot find XMLNode/s container");
      return false;
    }
    XmlNodeEntry start = enclosing->Current();
    // A null current node in the enclosing tag leaves `found` false, which is reported as a
    // missing path.
    if (start.node != nullptr) first = FindXmlNodeRun(start.node, path, found, errors);
    if (!found) {
      ReportError(this, &output, kErrXMLNodes, "Cannot find path", path.c_str());
      return false;
    }
    document_ = start.document;
  }
  // The list is built from the first node of the run; filtering by name is left to the iterating
  // frame.
  nodes_ = CollectXmlNodes(first, "", true);
  return true;
}

// [XMLNODEATTRIBUTES ref=name path=path]...[/XMLNODEATTRIBUTES]
class CXmlNodeAttributesContext : public CIteratingContext {
 public:
  CXmlNodeAttributesContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords) {}

 private:
  enum Keyword : std::size_t { kIndex, kNumFound, kName, kValue };
  static constexpr KeywordTable kKeywords{"INDEX", "NUMFOUND", "NAME", "VALUE"};

  bool Open(OutputStream& output) override {
    // Open never fails: a missing target, an error or a node other than an element lists zero
    // attributes.
    xmlNode* node = Target(output);
    // libxml keeps an element's attributes as a linked list in `properties`.
    if (node != nullptr && node->type == XML_ELEMENT_NODE) {
      for (xmlAttr* a = node->properties; a != nullptr; a = a->next) attributes_.push_back(a);
    }
    return true;
  }
  std::size_t Count() override { return attributes_.size(); }
  void Select(std::size_t item, OutputStream&) override {
    // libxml's xmlAttr begins with the same fields as xmlNode, so the cast lets the node helpers
    // read an attribute's name and value.
    attribute_ = reinterpret_cast<xmlNode*>(attributes_[item]);
  }
  void Write(std::size_t keyword, OutputStream& output) override {
    // Every keyword other than NAME that reaches Write writes the attribute's value.
    output.Write(keyword == kName ? XmlNodeName(attribute_) : XmlNodeValue(attribute_));
  }
  // The node whose attributes are listed, or null.
  xmlNode* Target(OutputStream& output);

  std::shared_ptr<XmlDocument> document_;  // keeps the attributes alive
  std::vector<xmlAttr*> attributes_;        // of the node addressed
  xmlNode* attribute_ = nullptr;            // the current attribute
};

xmlNode* CXmlNodeAttributesContext::Target(OutputStream& output) {
  XmlMessages errors;
  std::string path = ParamOr(this, "path");
  if (const char* ref = Param("ref")) {
    const XmlNodeEntry* entry = FindNodeEntry(this, ref);
    // An unknown ref lists nothing and, unlike the enclosing case, reports nothing.
    if (entry == nullptr) return nullptr;
    // Holding the document keeps the collected attribute pointers valid while the body runs.
    document_ = entry->document;
    return FindXmlNode(entry->node, path, errors);
  }
  XmlNodeHolder* enclosing = EnclosingNode(this);
  if (enclosing == nullptr) {
    ReportError(this, &output, kErrXMLNodeAttributes, "Cannot find XMLNodes container");
    return nullptr;
  }
  XmlNodeEntry start = enclosing->Current();
  document_ = start.document;
  // An empty path lists the enclosing node's own attributes.
  if (start.node == nullptr || path.empty()) return start.node;
  // Relative to an enclosing node, path is a child name, not a path expression: the first child
  // whose name TextCompare finds equal wins, so path=item picks the first child named item.
  for (xmlNode* child = start.node->children; child != nullptr; child = child->next) {
    if (TextCompare(XmlNodeName(child).c_str(), path.c_str()) == 0) return child;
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
  if (output == nullptr) return SkipContent(this, text, caller);
  OutputStream body;
  // The body is parameter text such as "name=n&value=v" and is run before the target is resolved,
  // so it is consumed on every return.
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
    XmlNodeHolder* enclosing = EnclosingNode(this);
    if (enclosing == nullptr) {
      ReportError(this, output, kErrXMLNode, "Cannot find XMLNode/s container");
      return after;
    }
    XmlNodeEntry start = enclosing->Current();
    target = start.node ? FindXmlNode(start.node, path, errors) : nullptr;
    // An unresolved path under an enclosing node is silent.
    if (target == nullptr) return after;
  }
  CgiParameters params;
  // The body's text is parsed with the tag syntax's attribute parameter rules.
  params.Parse(body.Str().c_str(), syntax.attributeParams);
  const char* element = params.Find("name");
  const char* value = params.Find("value");
  // Without name nothing is appended; a missing value gives the new element empty text, so
  // "name=n&value=v" appends <n>v</n>.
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
  // When the source cannot be read the function returns null at once; no compile failure is
  // reported then.
  if (source != nullptr && !ReadPageSource(context, source, output, systemId, bytes))
    return nullptr;
  XmlSourceLoader loader = PageSourceLoader(context);
  // The page's source loader stays installed until `scope` ends, which covers the compilation.
  XmlSourceScope scope(loader);
  XsltCompileResult compiled = CompileXslt(
      source ? std::string_view(bytes) : std::string_view(body.Data(), body.GetSize()), systemId);
  if (!compiled.stylesheet) {
    // Only the first compile message is reported, or an empty detail when there are none.
    ReportError(context, output, errorName, "The stylesheet did not compile:",
                compiled.errors.empty() ? "" : compiled.errors.front().message.c_str());
  }
  return compiled.stylesheet;
}

const char* CXslContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return SkipContent(this, text, caller);
  OutputStream body;
  const char* after = RunBody(this, text, body, caller);
  const char* var = Param("var");
  if (var == nullptr) {
    ReportError(this, output, kErrXSLStyleSheet, "Missing Required Parameter: var");
    return after;
  }
  const char* source = Param("source");
  // As in XMLPARSE, an empty var or nothing to compile does nothing and reports nothing.
  if (*var == '\0' || (body.GetSize() == 0 && source == nullptr)) return after;
  if (auto style = CompileStylesheet(this, source, body, output, kErrXSLStyleSheet)) {
    // A stylesheet is stored only if it compiled and a store exists.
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
  if (output == nullptr) return SkipContent(this, text, caller);
  OutputStream body;
  const char* after = RunBody(this, text, body, caller);
  const char* xslSource = Param("xslsource");
  const char* xslRef = Param("xslref");
  const char* xmlSource = Param("xmlsource");
  const char* xmlRef = Param("xmlref");
  // Some document input (xmlref, xmlsource or a body) and some stylesheet (xslref or xslsource)
  // must both be present.
  if (!(xmlRef || xmlSource || body.GetSize() > 0) || !(xslRef || xslSource)) {
    ReportError(this, output, kErrXSLT, "Missing Required Parameters");
    return after;
  }
  // xmlref alone passes the check above but is refused here, since only xmlsource or the body can
  // be parsed.
  if (xmlSource == nullptr && body.GetSize() == 0) {
    ReportError(this, output, kErrXSLT, "xmlref is not supported: give xmlsource or the document",
                xmlRef);
    return after;
  }
  std::shared_ptr<XsltStylesheet> style;
  if (xslSource != nullptr) {
    // xslsource wins over xslref; an empty body is passed, so the stylesheet comes only from the
    // source.
    style = CompileStylesheet(this, xslSource, OutputStream(), output, kErrXSLT);
  } else {
    XmlStore* store = XmlStoreOf(this);
    style = store ? store->FindStylesheet(xslRef) : nullptr;
    if (!style) ReportError(this, output, kErrXSLT, "Stylesheet not found:", xslRef);
  }
  if (!style) return after;
  // This system id names a document parsed from the body; ReadPageSource replaces it when
  // xmlsource is given.
  std::string systemId = "BriteMemBuffer";
  std::string bytes;
  if (xmlSource != nullptr && !ReadPageSource(this, xmlSource, output, systemId, bytes)) {
    return after;
  }
  XmlParseResult parsed =
      ParseXml(xmlSource ? std::string_view(bytes) : std::string_view(body.Data(), body.GetSize()),
               systemId);
  // Parse messages reach the page before the transformation runs, even when a document results.
  WriteXmlErrors(output, parsed.errors);
  if (!parsed.document) return after;
  XmlSourceLoader loader = PageSourceLoader(this);
  // The page's source loader is installed again for the length of the transformation.
  XmlSourceScope scope(loader);
  std::string result;
  XmlMessages errors;
  // On success only the result is written; on failure the last message is written HTML-escaped,
  // and nothing is written if there are no messages.
  if (ApplyXslt(*style, *parsed.document, result, errors)) {
    output->Write(result);
  } else if (!errors.empty()) {
    WriteHtmlEscaped(output, errors.back().message.c_str());
  }
  return after;
}

}  // namespace

// Maps each tag name to the factory that makes its context class.
static const TagEntry kXmlTags[] = {
    {"XMLPARSE", MakeTag<CXmlParseContext>},
    {"XMLNODE", MakeTag<CXmlNodeContext>},
    {"XMLNODES", MakeTag<CXmlNodesContext>},
    {"XMLNODEATTRIBUTES", MakeTag<CXmlNodeAttributesContext>},
    {"XMLCREATENODE", MakeTag<CXmlCreateNodeContext>},
    {"XSL", MakeTag<CXslContext>},
    {"XSLT", MakeTag<CXsltContext>},
};
// Holds the table above as one family of tags.
static const TagFamily kXmlFamily(kXmlTags);
