/*
 * Parses WSDL 1.1 text into a WsdlDocument with its schema model. ParseWsdl reads the text with
 * outside loading refused and an entity limit, and rejects documents nested too deeply.
 * LoadSchemas then makes each inline schema of the types section stand alone, serializes it and
 * loads it into a grammar pool. SchemaResolver serves the standard schemas from the schema folder
 * and every other named document through XmlSourceScope, and pattern facets are gathered from each
 * schema as it is read. ModelBuilder then walks the DOM with the pool's schema model, and the pool
 * moves into the document because that model points into it.
 */
#include "xml/wsdl_parse.h"

#include <libxml/uri.h>

#include <fstream>
#include <sstream>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/framework/psvi/XSModel.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "base/text_util.h"
#include "xml/xml_source.h"

using namespace xercesc;

namespace {

constexpr const XMLCh* kWsdlNs = u"http://schemas.xmlsoap.org/wsdl/";
constexpr const XMLCh* kSoapNs = u"http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const XMLCh* kSoap12Ns = u"http://schemas.xmlsoap.org/wsdl/soap12/";
constexpr const XMLCh* kHttpNs = u"http://schemas.xmlsoap.org/wsdl/http/";
constexpr const XMLCh* kMimeNs = u"http://schemas.xmlsoap.org/wsdl/mime/";
constexpr const XMLCh* kSchemaNs = u"http://www.w3.org/2001/XMLSchema";
constexpr const XMLCh* kXmlNs = u"http://www.w3.org/XML/1998/namespace";
constexpr const XMLCh* kXmlnsNs = u"http://www.w3.org/2000/xmlns/";

// Type name given to a message part with neither an element nor a type attribute.
constexpr const char* kPlaceholderType = "TQLX_DEFAULT_EMPTY_CONTENT";
// Deeper documents are refused before the recursive library steps
// (schema serialisation) can exhaust the stack.
constexpr int kMaxDepth = 256;
// Cap on entity expansions, set on every SecurityManager made here.
constexpr XMLSize_t kEntityExpansionLimit = 10000;
// Schema documents one parse reads besides the standard ones.
constexpr size_t kMaxSchemaDocuments = 64;

// The standard schemas an inline schema may import by location.
struct StandardSchema {
  // Namespace by which an import names this schema.
  const XMLCh* ns;
  // File name in the schema folder; it is also matched against a bare schemaLocation.
  const char* file;
};
const StandardSchema kStandardSchemas[] = {
    {kWsdlNs, "wsdl.xsd"}, {kSoapNs, "wsdl-soap.xsd"}, {kXmlNs, "xml.xsd"}};

std::string Text(const XMLCh* text) { return XsdText(text); }

bool IsRemote(const std::string& uri) {
  return TextBeginsWith(uri.c_str(), "http://") || TextBeginsWith(uri.c_str(), "https://");
}

// `reference` read against the system id `base` (a URL or a path, either
// may be relative); relative results stay relative for the loader to place.
std::string ResolveUri(const std::string& reference, const std::string& base) {
  // With no base the reference is returned as written.
  if (base.empty()) return reference;
  xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(reference.c_str()),
                               reinterpret_cast<const xmlChar*>(base.c_str()));
  // If libxml2 cannot build a URI the reference is returned unchanged; a built one is copied out
  // and then freed with xmlFree.
  if (built == nullptr) return reference;
  std::string uri(reinterpret_cast<const char*>(built));
  xmlFree(built);
  return uri;
}

bool Same(const XMLCh* a, const XMLCh* b) { return XMLString::equals(a, b); }

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  // Splits at any whitespace; an empty attribute gives an empty list.
  for (std::string item; in >> item;) items.push_back(item);
  return items;
}

// Collects errors and fatal errors; warnings are left out.
class ErrorCollector : public ErrorHandler {
 public:
  explicit ErrorCollector(XmlMessages& into) : into_(into) {}
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException& e) override { Add(e); }
  void fatalError(const SAXParseException& e) override { Add(e); }
  void resetErrors() override {}
  void AddText(const std::string& systemId, const std::string& message) {
    // Messages without a parse position carry line and column 0.
    into_.push_back({systemId, 0, 0, message});
  }
  void AddMessage(XmlMessage message) { into_.push_back(std::move(message)); }

 private:
  void Add(const SAXParseException& e) {
    into_.push_back({Text(e.getSystemId()), static_cast<long>(e.getLineNumber()),
                     static_cast<long>(e.getColumnNumber()), Text(e.getMessage())});
  }
  XmlMessages& into_;
};

// Reads nothing: the document itself names no entity, DTD or schema that is
// fetched.
class RefuseAll : public XMLEntityResolver {
 public:
  InputSource* resolveEntity(XMLResourceIdentifier*) override { return nullptr; }
};

void MakeSafe(XercesDOMParser& parser, SecurityManager& security, ErrorCollector& errors,
              XMLEntityResolver& resolver) {
  // Namespaces are on, and external DTDs, entity reference nodes and the parser's own entity
  // resolution are off, so any outside read goes through the given resolver.
  parser.setDoNamespaces(true);
  parser.setLoadExternalDTD(false);
  parser.setCreateEntityReferenceNodes(false);
  parser.setDisableDefaultEntityResolution(true);
  // The parser keeps pointers to the resolver, the security manager and the error handler. Every
  // caller here declares them before the parser, so they outlive it.
  parser.setXMLEntityResolver(&resolver);
  parser.setSecurityManager(&security);
  parser.setErrorHandler(&errors);
}

// Runs a library step, turning its exceptions into messages.
template <class Step>
bool Guarded(ErrorCollector& errors, const std::string& systemId, Step step) {
  // Only these three library exception kinds become messages; any other propagates to the caller.
  try {
    step();
    return true;
  } catch (const XMLException& e) {
    errors.AddText(systemId, "An error occured during parsing: " + Text(e.getMessage()));
  } catch (const DOMException& e) {
    errors.AddText(systemId, "A DOM error occured during parsing: code " + std::to_string(e.code) +
                                  " " + Text(e.getMessage()));
  } catch (const OutOfMemoryException&) {
    errors.AddText(systemId, "Out of memory during parsing");
  }
  return false;
}

// Walks without recursion (first child, next sibling, up through parents), so the check uses no
// stack per level. Every node kind counts, text included, so an element holding text is one level
// deeper than its element nesting. Once the depth passes kMaxDepth the walk stops, and the result
// then only shows that it was passed.
int MaxDepth(DOMNode* root) {
  int depth = 0;
  int deepest = 0;
  DOMNode* node = root;
  while (node != nullptr) {
    if (DOMNode* child = node->getFirstChild()) {
      node = child;
      deepest = std::max(deepest, ++depth);
      if (deepest > kMaxDepth) return deepest;
      continue;
    }
    // Climbs while the node is a last child, stopping at root so the walk never leaves the
    // subtree.
    while (node != nullptr && node != root && node->getNextSibling() == nullptr) {
      node = node->getParentNode();
      --depth;
    }
    node = (node == nullptr || node == root) ? nullptr : node->getNextSibling();
  }
  return deepest;
}

// Serves the standard schemas from the schema folder, and every other
// schema document a schema names through the caller's loader (the thread's
// XmlSourceScope), its location read against the naming schema's system id.
// A document that cannot be read is reported where the schema names it; the
// library never reads anything itself.
class SchemaResolver : public XMLEntityResolver {
 public:
  SchemaResolver(const std::string& folder, XsdPatternIndex& patterns)
      : folder_(folder), patterns_(patterns) {}

  // Where the messages of the schema being loaded go.
  void ReportTo(ErrorCollector* errors) { errors_ = errors; }
  // Locations in the schema named `name` are read against `base`.
  void SetBase(const std::string& name, const std::string& base) { bases_[name] = base; }

  InputSource* resolveEntity(XMLResourceIdentifier* id) override {
    // A standard schema is served when either the namespace or the bare system id matches.
    for (size_t i = 0; i < std::size(kStandardSchemas); ++i) {
      const StandardSchema& schema = kStandardSchemas[i];
      if (!Same(id->getNameSpace(), schema.ns) && Text(id->getSystemId()) != schema.file) continue;
      std::string& bytes = standard_[i];
      // The file is read on first use and kept. An empty or unreadable file gives nullptr and is
      // tried again on the next request.
      if (bytes.empty()) {
        std::ifstream in(folder_ + "/" + schema.file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.empty()) return nullptr;
      }
      // The input source points into standard_ without taking the buffer, so the resolver must
      // outlive the load, as it does in LoadSchemas.
      return new MemBufInputSource(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                   schema.file);
    }
    return LoadNamed(id);
  }

 private:
  InputSource* LoadNamed(XMLResourceIdentifier* id) {
    XMLResourceIdentifier::ResourceIdentifierType kind = id->getResourceIdentifierType();
    // Only schema imports, includes and redefines are loaded; every other request gets nullptr.
    if (kind != XMLResourceIdentifier::SchemaImport &&
        kind != XMLResourceIdentifier::SchemaInclude &&
        kind != XMLResourceIdentifier::SchemaRedefine) {
      return nullptr;
    }
    std::string location = Text(id->getSystemId());
    // An import without a schemaLocation loads nothing here.
    if (location.empty()) return nullptr;
    std::string base = Text(id->getBaseURI());
    // An inline schema's system id is the name LoadSchemas gave it; bases_ maps it to the WSDL's
    // system id, so its locations resolve against that.
    if (auto known = bases_.find(base); known != bases_.end()) base = known->second;
    std::string uri = ResolveUri(location, base);
    // Each resolved URI is read at most once per resolver, and later references reuse the stored
    // bytes.
    auto loaded = documents_.find(uri);
    if (loaded == documents_.end()) {
      std::string bytes;
      std::string error;
      // The cap counts distinct documents, since repeated references are served from documents_
      // above.
      if (documents_.size() >= kMaxSchemaDocuments) {
        error = "Too many schema documents: " + uri + " not read";
      } else if (IsRemote(base) && !IsRemote(uri)) {
        // A document from the network may not make the engine read its files.
        error = "A schema read over the network may not name " + uri;
      } else if (!XmlSourceScope::Load(uri, bytes, error)) {
        if (error.empty()) error = "Unable to read " + uri;
      } else {
        // std::map keeps its nodes in place, so stored bytes keep their address as later documents
        // are added.
        loaded = documents_.emplace(uri, std::move(bytes)).first;
        // Patterns are indexed when a document is first read, not when it is reused.
        IndexPatterns(loaded->second, uri);
      }
      if (loaded == documents_.end()) {
        Report(id, base, error);
        return nullptr;
      }
    }
    // The buffer id is the resolved URI, so the locations this document names are later read
    // against it.
    return new MemBufInputSource(reinterpret_cast<const XMLByte*>(loaded->second.data()),
                                 loaded->second.size(), loaded->first.c_str());
  }

  // Reads a schema document once more, for its pattern facets as written.
  void IndexPatterns(const std::string& bytes, const std::string& uri) {
    XmlMessages ignored;  // the grammar load reports the document's faults
    ErrorCollector errors(ignored);
    RefuseAll refuseAll;
    SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    XercesDOMParser parser;
    MakeSafe(parser, security, errors, refuseAll);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                             uri.c_str());
    Guarded(errors, uri, [&] { parser.parse(source); });
    DOMDocument* document = parser.getDocument();
    if (document != nullptr && document->getDocumentElement() != nullptr &&
        MaxDepth(document->getDocumentElement()) <= kMaxDepth) {
      patterns_.AddSchema(document->getDocumentElement());
    }
  }

  void Report(XMLResourceIdentifier* id, const std::string& base, const std::string& error) {
    // errors_ is null outside a grammar load, and the message is then dropped.
    if (errors_ == nullptr) return;
    const Locator* at = id->getLocator();
    // The message is placed at the naming element when the locator gives a position, else at the
    // base with line and column 0.
    errors_->AddMessage({at && at->getSystemId() ? Text(at->getSystemId()) : base,
                  at ? static_cast<long>(at->getLineNumber()) : 0,
                  at ? static_cast<long>(at->getColumnNumber()) : 0, error});
  }

  std::string folder_;                                      // where the standard schemas are
  std::string standard_[std::size(kStandardSchemas)] = {};  // their bytes, once read
  std::map<std::string, std::string> documents_;            // other documents by system id
  std::map<std::string, std::string> bases_;  // base of each inline schema, by its name
  XsdPatternIndex& patterns_;                 // gets every document read
  // Set by ReportTo for one load at a time.
  ErrorCollector* errors_ = nullptr;
};

// --- Matching elements -------------------------------------------------------

bool IsWsdl(const DOMElement* e, const XMLCh* local) {
  const XMLCh* ns = e->getNamespaceURI();
  // Elements in no namespace count as WSDL too.
  return (ns == nullptr || Same(ns, kWsdlNs)) && Same(e->getLocalName(), local);
}

bool IsSoap(const DOMElement* e, const XMLCh* local) {
  // The SOAP 1.1 and 1.2 binding namespaces are treated alike.
  return (Same(e->getNamespaceURI(), kSoapNs) || Same(e->getNamespaceURI(), kSoap12Ns)) &&
         Same(e->getLocalName(), local);
}

bool IsIn(const DOMElement* e, const XMLCh* ns, const XMLCh* local) {
  return Same(e->getNamespaceURI(), ns) && Same(e->getLocalName(), local);
}

std::string Attr(const DOMElement* e, const XMLCh* name) { return Text(e->getAttribute(name)); }

std::string LocalPart(const std::string& qname) {
  // Drops the prefix up to the first colon; a name without one stays whole.
  size_t colon = qname.find(':');
  return colon == std::string::npos ? qname : qname.substr(colon + 1);
}

// Only direct children are searched, the first documentation element wins, and its whole text
// content is taken.
std::string Documentation(const DOMElement* e) {
  for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
    if (IsWsdl(c, u"documentation")) return Text(c->getTextContent());
  }
  return "";
}

int UseOf(const DOMElement* e) {
  std::string use = Attr(e, u"use");
  // Any other value, an absent attribute included, gives -1.
  return use == "literal" ? 0 : use == "encoded" ? 1 : -1;
}

int StyleOf(const DOMElement* e) {
  std::string style = Attr(e, u"style");
  return style == "rpc" ? 0 : style == "document" ? 1 : -1;
}

// Reads every attribute the four SOAP element kinds may carry, whatever kind e is; absent ones
// stay empty.
WsdlSoapBody ReadSoapBody(const DOMElement* e) {
  WsdlSoapBody body;
  body.name = Attr(e, u"name");
  body.message = LocalPart(Attr(e, u"message"));
  body.part = Attr(e, u"part");
  body.parts = SplitList(Attr(e, u"parts"));
  body.use = UseOf(e);
  body.encodingStyles = SplitList(Attr(e, u"encodingStyle"));
  body.ns = Attr(e, u"namespace");
  return body;
}

// Declared ahead because alternatives and multipart parts read each other.
WsdlMimeAlternative ReadMimeAlternative(const DOMElement* e, int depth);

std::vector<WsdlMimeAlternative> ReadMimeAlternatives(const DOMElement* parent, int depth) {
  std::vector<WsdlMimeAlternative> alternatives;
  for (DOMElement* c = parent->getFirstElementChild(); c; c = c->getNextElementSibling()) {
    // Children of any other kind are skipped.
    if (IsIn(c, kMimeNs, u"content") || IsIn(c, kMimeNs, u"mimeXml") || IsSoap(c, u"body") ||
        IsIn(c, kMimeNs, u"multipartRelated")) {
      alternatives.push_back(ReadMimeAlternative(c, depth));
    }
  }
  return alternatives;
}

WsdlMimeAlternative ReadMimeAlternative(const DOMElement* e, int depth) {
  WsdlMimeAlternative alternative;
  alternative.part = Attr(e, u"part");
  if (IsIn(e, kMimeNs, u"content")) {
    alternative.format = 0;
    alternative.type = e->hasAttribute(u"type") ? Attr(e, u"type") : "*/*";
  } else if (IsIn(e, kMimeNs, u"mimeXml")) {
    alternative.format = 1;
  } else if (IsSoap(e, u"body")) {
    alternative.format = 2;
    alternative.body = ReadSoapBody(e);
  } else {
    alternative.format = 3;
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      // `depth` counts multipart nesting, and mime:part elements past kMaxDepth levels are
      // dropped, which bounds the recursion.
      if (IsIn(c, kMimeNs, u"part") && depth < kMaxDepth) {
        alternative.parts.push_back({ReadMimeAlternatives(c, depth + 1)});
      }
    }
  }
  return alternative;
}

// --- Building the model ------------------------------------------------------

class ModelBuilder {
 public:
  ModelBuilder(DOMElement* root, XSModel* schemas) : root_(root), schemas_(schemas) {}

  // Makes two passes over root's children. Messages and port types come first, so a binding read
  // in the second pass finds its port type wherever it stands in the document.
  WsdlDefinitions Build() {
    WsdlDefinitions model;
    model.documentation = Documentation(root_);
    model.targetNamespace = Attr(root_, u"targetNamespace");
    // Set before the first pass because ResolvePartElement, called from it, uses it.
    targetNamespace_ = model.targetNamespace;
    for (DOMElement* c = root_->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (IsWsdl(c, u"message")) {
        WsdlMessage message = ReadMessage(c);
        // emplace keeps the first of two messages with the same name.
        model.messages.emplace(message.name, std::move(message));
      } else if (IsWsdl(c, u"portType")) {
        portTypes_.emplace(Attr(c, u"name"), c);
      }
    }
    for (DOMElement* c = root_->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (IsWsdl(c, u"service")) {
        model.services.push_back(ReadService(c));
      } else if (IsWsdl(c, u"binding")) {
        WsdlBinding binding = ReadBinding(c);
        model.bindings.emplace(binding.name, std::move(binding));
      }
    }
    return model;
  }

 private:
  WsdlMessage ReadMessage(DOMElement* e) {
    WsdlMessage message;
    message.name = Attr(e, u"name");
    message.documentation = Documentation(e);
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (!IsWsdl(c, u"part")) continue;
      WsdlMessagePart part;
      part.name = Attr(c, u"name");
      // A part whose element declaration cannot be found is left out of the message.
      if (ResolvePartElement(c, message.name, part)) message.parts.push_back(std::move(part));
    }
    return message;
  }

  bool ResolvePartElement(DOMElement* e, const std::string& message, WsdlMessagePart& part) {
    // An element attribute takes precedence over a type attribute.
    if (e->hasAttribute(u"element")) {
      XSElementDeclaration* declaration = nullptr;
      if (schemas_ != nullptr) {
        auto [local, ns] = ResolveQName(e, e->getAttribute(u"element"));
        declaration = schemas_->getElementDeclaration(local.c_str(), ns.c_str());
      }
      if (declaration == nullptr) return false;
      part.element = ViewXsdElement(declaration, 1, 1);
      return true;
    }
    // Example: part "symbol" of message "GetQuote" gets the element "GetQuote_symbol" in the
    // target namespace.
    part.element.name = message + "_" + part.name;
    part.element.targetNamespace = targetNamespace_;
    if (!e->hasAttribute(u"type")) {
      part.element.typeName = kPlaceholderType;
      return true;
    }
    auto [local, ns] = ResolveQName(e, e->getAttribute(u"type"));
    // Only the local name is kept, and the namespace serves only the lookup; the type stays unset
    // when the model does not hold it.
    part.element.typeName = Text(local.c_str());
    if (schemas_ != nullptr)
      part.element.type = schemas_->getTypeDefinition(local.c_str(), ns.c_str());
    return true;
  }

  // The prefix is the text before the first colon. With no prefix the default namespace is looked
  // up, and an undeclared prefix gives an empty namespace.
  static std::pair<std::u16string, std::u16string> ResolveQName(DOMElement* e, const XMLCh* qname) {
    std::u16string text = qname;
    size_t colon = text.find(u':');
    std::u16string prefix = colon == std::u16string::npos ? u"" : text.substr(0, colon);
    std::u16string local = colon == std::u16string::npos ? text : text.substr(colon + 1);
    const XMLCh* ns = e->lookupNamespaceURI(prefix.empty() ? nullptr : prefix.c_str());
    return {local, ns ? ns : u""};
  }

  WsdlService ReadService(DOMElement* e) {
    WsdlService service;
    service.name = Attr(e, u"name");
    service.documentation = Documentation(e);
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (!IsWsdl(c, u"port")) continue;
      WsdlPort port;
      port.name = Attr(c, u"name");
      port.documentation = Documentation(c);
      port.binding = LocalPart(Attr(c, u"binding"));
      for (DOMElement* x = c->getFirstElementChild(); x; x = x->getNextElementSibling()) {
        // With several address children, the last one wins.
        if (IsSoap(x, u"address") || IsIn(x, kHttpNs, u"address")) {
          port.protocol = IsSoap(x, u"address") ? kWsdlSoap : kWsdlHttp;
          port.address = Attr(x, u"location");
        }
      }
      service.ports.push_back(std::move(port));
    }
    return service;
  }

  WsdlBinding ReadBinding(DOMElement* e) {
    WsdlBinding binding;
    binding.name = Attr(e, u"name");
    binding.documentation = Documentation(e);
    binding.portType = LocalPart(Attr(e, u"type"));
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      // The last binding child wins; the protocol stays kWsdlNoProtocol when there is neither.
      if (IsSoap(c, u"binding")) {
        binding.protocol = kWsdlSoap;
        binding.soapTransport = Attr(c, u"transport");
        binding.soapStyle = StyleOf(c);
      } else if (IsIn(c, kHttpNs, u"binding")) {
        binding.protocol = kWsdlHttp;
        binding.httpVerb = Attr(c, u"verb");
      }
    }
    // Looked up by local name only; the namespace of the port type is not compared.
    auto portType = portTypes_.find(binding.portType);
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (IsWsdl(c, u"operation")) {
        binding.operations.push_back(ReadOperation(
            c, binding, portType == portTypes_.end() ? nullptr : portType->second));
      }
    }
    return binding;
  }

  // An empty name matches the first child of that kind. The first match wins, so all operations
  // that share a name map to the first one.
  static DOMElement* FindChild(DOMElement* parent, const XMLCh* local, const std::string& name) {
    for (DOMElement* c = parent->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (IsWsdl(c, local) && (name.empty() || Attr(c, u"name") == name)) return c;
    }
    return nullptr;
  }

  // Only the first two input or output children decide, and faults are ignored. Input then output
  // gives 1, input alone 0, output then input 2, output alone 3, and neither 1.
  static int OperationType(DOMElement* abstract) {
    int order[2] = {-1, -1};
    int seen = 0;
    for (DOMElement* c = abstract->getFirstElementChild(); c && seen < 2;
         c = c->getNextElementSibling()) {
      if (IsWsdl(c, u"input")) order[seen++] = 0;
      if (IsWsdl(c, u"output")) order[seen++] = 1;
    }
    if (order[0] == 0) return order[1] == 1 ? 1 : 0;  // request-response or one-way
    if (order[0] == 1) return order[1] == 0 ? 2 : 3;  // solicit-response or notification
    return 1;
  }

  WsdlOperationBinding ReadOperation(DOMElement* e, const WsdlBinding& binding,
                                     DOMElement* portType) {
    WsdlOperationBinding operation;
    operation.name = Attr(e, u"name");
    operation.documentation = Documentation(e);
    operation.protocol = binding.protocol;
    // Without the port type or its operation, the defaults stay: no operation documentation and
    // type 1.
    DOMElement* abstract = portType ? FindChild(portType, u"operation", operation.name) : nullptr;
    if (abstract != nullptr) {
      operation.operationDocumentation = Documentation(abstract);
      operation.operationType = OperationType(abstract);
    }
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (IsSoap(c, u"operation")) {
        operation.soapAction = Attr(c, u"soapAction");
        // The style falls back to the binding's only when soap:operation is present without a
        // style; an operation with no soap:operation keeps -1.
        operation.soapStyle = c->hasAttribute(u"style") ? StyleOf(c) : binding.soapStyle;
      } else if (IsIn(c, kHttpNs, u"operation")) {
        operation.httpLocation = Attr(c, u"location");
      } else if (IsWsdl(c, u"input") || IsWsdl(c, u"output") || IsWsdl(c, u"fault")) {
        operation.messages.push_back(ReadMessageBinding(c, operation, abstract));
      }
    }
    return operation;
  }

  WsdlMessageBinding ReadMessageBinding(DOMElement* e, const WsdlOperationBinding& operation,
                                        DOMElement* abstract) {
    WsdlMessageBinding message;
    // 0 input, 1 output, 2 fault; the same values index kKinds.
    message.type = IsWsdl(e, u"input") ? 0 : IsWsdl(e, u"output") ? 1 : 2;
    message.protocol = operation.protocol;
    message.name = Attr(e, u"name");
    static const XMLCh* const kKinds[] = {u"input", u"output", u"fault"};
    if (abstract != nullptr) {
      DOMElement* used =
          FindChild(abstract, kKinds[message.type], message.type == 2 ? message.name : "");
      if (used != nullptr) {
        message.message = LocalPart(Attr(used, u"message"));
        // The binding's own name wins, and the abstract one only fills a gap.
        if (message.name.empty()) message.name = Attr(used, u"name");
      }
    }
    if (message.name.empty() && message.type != 2) {
      // Example: operation "GetQuote" gives "GetQuoteRequest" and "GetQuoteResponse"; a fault
      // without a name stays nameless.
      message.name = operation.name + (message.type == 0 ? "Request" : "Response");
    }
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (IsSoap(c, u"body")) {
        message.hasBody = true;
        // A later soap:body replaces an earlier one.
        message.body = ReadSoapBody(c);
      } else if (IsSoap(c, u"header")) {
        WsdlSoapHeader header;
        // Assigns through the base part, so the fault list filled next is left alone.
        static_cast<WsdlSoapBody&>(header) = ReadSoapBody(c);
        for (DOMElement* f = c->getFirstElementChild(); f; f = f->getNextElementSibling()) {
          if (IsSoap(f, u"headerfault")) header.faults.push_back(ReadSoapBody(f));
        }
        message.headers.push_back(std::move(header));
      } else if (IsSoap(c, u"fault")) {
        message.hasFault = true;
        message.fault = ReadSoapBody(c);
      } else if (IsIn(c, kHttpNs, u"urlReplacement")) {
        message.urlReplacement = true;
      } else if (IsIn(c, kHttpNs, u"urlEncoded")) {
        message.urlEncoded = true;
      } else if (IsIn(c, kMimeNs, u"multipartRelated") || IsIn(c, kMimeNs, u"content") ||
                 IsIn(c, kMimeNs, u"mimeXml")) {
        // A soap:body directly in the message is the body, not a MIME alternative. Only mime
        // elements land here, with their depth count starting at 0.
        message.mime.push_back(ReadMimeAlternative(c, 0));
      }
    }
    return message;
  }

  // root_ and portTypes_ point into the parser's DOM and are valid only during Build; the
  // definitions keep copies as strings.
  DOMElement* root_;
  XSModel* schemas_;  // may be null when the document has no usable types
  std::string targetNamespace_;
  std::map<std::string, DOMElement*> portTypes_;  // by name
};

// --- Inline schemas ----------------------------------------------------------

bool Imports(DOMElement* schema, const XMLCh* ns) {
  for (DOMElement* c = schema->getFirstElementChild(); c; c = c->getNextElementSibling()) {
    // Only direct xs:import children with exactly this namespace count.
    if (IsIn(c, kSchemaNs, u"import") && Same(c->getAttribute(u"namespace"), ns)) return true;
  }
  return false;
}

// Makes a schema of the types section stand alone: the namespace
// declarations in scope are copied onto it, and imports of the standard
// schemas are added for the namespaces it does not import itself.
void MakeStandalone(DOMElement* schema) {
  // Walks outward from the nearest ancestor, so a prefix's nearest declaration is copied and outer
  // ones with the same prefix are skipped, which keeps the inner scope. The schema's own
  // declarations are never overwritten.
  for (DOMNode* up = schema->getParentNode(); up && up->getNodeType() == DOMNode::ELEMENT_NODE;
       up = up->getParentNode()) {
    DOMNamedNodeMap* attributes = up->getAttributes();
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
      DOMNode* a = attributes->item(i);
      if (!Same(a->getNamespaceURI(), kXmlnsNs)) continue;
      if (!schema->hasAttributeNS(kXmlnsNs, a->getLocalName())) {
        schema->setAttributeNS(kXmlnsNs, a->getNodeName(), a->getNodeValue());
      }
    }
  }
  // New imports reuse the prefix the schema element is written with.
  const XMLCh* prefix = schema->getPrefix();
  std::u16string import_name = prefix ? std::u16string(prefix) + u":import" : u"import";
  for (const StandardSchema& standard : kStandardSchemas) {
    // A schema whose target namespace is a standard one does not import itself.
    if (Imports(schema, standard.ns) ||
        Same(schema->getAttribute(u"targetNamespace"), standard.ns)) {
      continue;
    }
    DOMElement* import =
        schema->getOwnerDocument()->createElementNS(kSchemaNs, import_name.c_str());
    import->setAttribute(u"namespace", standard.ns);
    // schemaLocation is the bare file name, which SchemaResolver matches against its standard
    // list.
    std::u16string location(standard.file,
                            standard.file + std::char_traits<char>::length(standard.file));
    import->setAttribute(u"schemaLocation", location.c_str());
    // Placed first so the imports come before the schema's declarations, as XML Schema requires.
    schema->insertBefore(import, schema->getFirstChild());
  }
}

// Writes the element, with the declarations MakeStandalone copied onto it, as UTF-8 into an
// in-memory target. Serializer and output are released before the bytes are copied out.
std::string Serialize(DOMElement* element) {
  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"LS");
  DOMLSSerializer* serializer = impl->createLSSerializer();
  DOMLSOutput* output = impl->createLSOutput();
  MemBufFormatTarget target;
  output->setByteStream(&target);
  output->setEncoding(u"UTF-8");
  serializer->write(element, output);
  output->release();
  serializer->release();
  return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
}

// Collects the schema children of every types element under root, in document order; other
// children of types are ignored.
std::vector<DOMElement*> InlineSchemas(DOMElement* root) {
  std::vector<DOMElement*> schemas;
  for (DOMElement* c = root->getFirstElementChild(); c; c = c->getNextElementSibling()) {
    if (!IsWsdl(c, u"types")) continue;
    for (DOMElement* s = c->getFirstElementChild(); s; s = s->getNextElementSibling()) {
      if (IsIn(s, kSchemaNs, u"schema")) schemas.push_back(s);
    }
  }
  return schemas;
}

// Loads every inline schema into `pool`. A schema may use another inline
// schema's components by namespace, so failed loads are retried once after
// the others; only the messages of the last attempt are kept.
void LoadSchemas(const std::vector<DOMElement*>& schemas, XMLGrammarPool* pool,
                 const std::string& systemId, const std::string& schemaFolder,
                 XsdPatternIndex& patterns, XmlMessages& errors) {
  struct PendingSchema {
    std::string name;
    std::string text;
    XmlMessages errors;  // of its last attempt
  };
  std::vector<PendingSchema> pending;
  for (size_t i = 0; i < schemas.size(); ++i) {
    // Patterns are indexed from the schema as written, before MakeStandalone adds imports and
    // declarations.
    patterns.AddSchema(schemas[i]);
    MakeStandalone(schemas[i]);
    pending.push_back(
        {systemId + " (schema " + std::to_string(i + 1) + ")", Serialize(schemas[i]), {}});
  }
  SchemaResolver resolver(schemaFolder, patterns);
  // Maps each given name to the WSDL's system id, so the schemas' relative locations resolve
  // against the WSDL.
  for (const PendingSchema& schema : pending) resolver.SetBase(schema.name, systemId);
  // At most two rounds. A schema that failed because it uses another inline schema's namespace can
  // succeed once that schema is in the pool: if schema 1 uses schema 2's types, round one loads 2
  // and fails 1, and round two loads 1.
  for (int attempt = 0; attempt < 2 && !pending.empty(); ++attempt) {
    std::vector<PendingSchema> failed;
    for (PendingSchema& schema : pending) {
      // Messages of an earlier round are cleared, so only the last attempt's remain.
      schema.errors.clear();
      ErrorCollector collector(schema.errors);
      resolver.ReportTo(&collector);
      SecurityManager security;
      security.setEntityExpansionLimit(kEntityExpansionLimit);
      // Every loader shares the pool, using the grammars already cached and caching what it loads,
      // which is how a retry sees the other schemas.
      XercesDOMParser loader(nullptr, XMLPlatformUtils::fgMemoryManager, pool);
      MakeSafe(loader, security, collector, resolver);
      loader.setDoSchema(true);
      loader.setHandleMultipleImports(true);
      loader.useCachedGrammarInParse(true);
      loader.cacheGrammarFromParse(true);
      MemBufInputSource source(reinterpret_cast<const XMLByte*>(schema.text.data()),
                               schema.text.size(), schema.name.c_str());
      Guarded(collector, schema.name,
              [&] { loader.loadGrammar(source, Grammar::SchemaGrammarType, true); });
      // Detached before the collector goes out of scope, so the resolver never writes into a
      // destroyed collector.
      resolver.ReportTo(nullptr);
      // Any message at all, a caught library exception included, marks the schema as failed.
      if (!schema.errors.empty()) failed.push_back(std::move(schema));
    }
    bool progress = failed.size() < pending.size();
    pending = std::move(failed);
    // A round in which nothing succeeded would only repeat itself.
    if (!progress) break;
  }
  for (PendingSchema& schema : pending) {
    // Only schemas still failing after their last attempt report, and their messages are appended
    // to the caller's.
    errors.insert(errors.end(), schema.errors.begin(), schema.errors.end());
  }
}

}  // namespace

const WsdlBinding* WsdlDocument::FindBinding(const std::string& name) const {
  auto found = definitions_.bindings.find(name);
  // The pointer stays valid while the document lives; it is null for an unknown name.
  return found == definitions_.bindings.end() ? nullptr : &found->second;
}

const WsdlMessage* WsdlDocument::FindMessage(const std::string& name) const {
  auto found = definitions_.messages.find(name);
  return found == definitions_.messages.end() ? nullptr : &found->second;
}

// The document stays null when the parse reports any error, throws, or is nested too deeply.
// Messages collect in result.errors either way, schema messages included when a document is built.
WsdlParseResult ParseWsdl(std::string_view text, const std::string& systemId,
                          const std::string& schemaFolder) {
  WsdlParseResult result;
  ErrorCollector collector(result.errors);
  RefuseAll refuseAll;
  SecurityManager security;
  security.setEntityExpansionLimit(kEntityExpansionLimit);
  XercesDOMParser parser;
  MakeSafe(parser, security, collector, refuseAll);
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                           systemId.c_str());
  // getErrorCount counts errors reported while parsing, which the collector records without
  // throwing.
  if (!Guarded(collector, systemId, [&] { parser.parse(source); }) ||
      parser.getErrorCount() != 0 || parser.getDocument() == nullptr ||
      parser.getDocument()->getDocumentElement() == nullptr) {
    return result;
  }
  DOMElement* root = parser.getDocument()->getDocumentElement();
  if (MaxDepth(root) > kMaxDepth) {
    collector.AddText(systemId, "Document nested too deeply");
    return result;
  }
  // The pool owns the schema model and moves into the WsdlDocument, so the model outlives the
  // parser's DOM, which is destroyed on return.
  auto pool = std::make_unique<XMLGrammarPoolImpl>(XMLPlatformUtils::fgMemoryManager);
  XSModel* schemas = nullptr;
  XsdPatternIndex patterns;
  // Library exceptions while loading schemas or getting the model end the parse with a message
  // instead of escaping.
  bool built = Guarded(collector, systemId, [&] {
    std::vector<DOMElement*> inline_schemas = InlineSchemas(root);
    if (!inline_schemas.empty()) {
      LoadSchemas(inline_schemas, pool.get(), systemId, schemaFolder, patterns, result.errors);
    }
    // Also without a types section: the model then holds the built-in
    // types, which parts may name.
    bool changed = false;
    schemas = pool->getXSModel(changed);
  });
  if (!built) return result;
  // ModelBuilder reads the DOM, which lives until the parser goes out of scope at return.
  WsdlDefinitions definitions = ModelBuilder(root, schemas).Build();
  result.document = std::make_shared<WsdlDocument>(std::move(definitions), std::move(pool),
                                                    std::move(patterns));
  return result;
}
