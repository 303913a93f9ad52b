// The WSDL and XSD inspection tags. WSDLPARSE reads a WSDL document into the
// page's WSDL store; the other tags walk it, each finding its data in the
// nearest enclosing tag of the family that holds it (services, ports,
// bindings, operations, message bindings with their SOAP, HTTP and MIME
// details, messages and parts, and the schema's elements, types, attributes,
// facets and content models). Every tag is one entry of the definition table below:
// the tags it may stand in, how it opens its object or list from the
// enclosing tag's view, and what its keywords write. A tag's view shares the
// document (and the type views it made), so its pointers stay valid while it
// runs. The application value WSDLDOCUMENTATION writes a document's
// documentation.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/output_stream.h"
#include "base/sandbox_folders.h"
#include "base/text_util.h"
#include "engine/application_context.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/page_stores.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/iterating_context.h"
#include "tags/shared/skip_content.h"
#include "tags/shared/xml_page_io.h"
#include "xml/wsdl_parse.h"
#include "xml/wsdl_texts.h"

namespace {

// --- The page's documents ----------------------------------------------------

struct NameLess {
  // Document names are ordered and found by TextCompare, so two names are the same key exactly
  // when TextCompare reports them equal.
  bool operator()(const std::string& a, const std::string& b) const {
    return TextCompare(a.c_str(), b.c_str()) < 0;
  }
};

// Documents are held by shared_ptr. A tag's view can therefore keep a document alive even if a
// later WSDLPARSE replaces the entry under that name.
struct WsdlPageStore : PageStore {
  std::map<std::string, std::shared_ptr<const WsdlDocument>, NameLess> documents;
};

// Names are cut to this length both when storing and when looking up. Two names that agree in
// their first 63 characters therefore refer to the same document.
constexpr std::size_t kMaxNameLength = 63;

// The page's WSDL store, or null for a tag run outside a page.
WsdlPageStore* WsdlStoreOf(CContext* context) {
  // The store is reached through the nearest APPLICATION context.
  CContext* app = FindContextNamed(context, "APPLICATION");
  PageStores* stores = app ? app->Stores() : nullptr;
  return stores ? stores->Get<WsdlPageStore>() : nullptr;
}

// Returns null when there is no store or no document of that name. Callers pass a non-null name,
// because it is used to build a std::string.
std::shared_ptr<const WsdlDocument> FindDocument(CContext* context, const char* name) {
  WsdlPageStore* store = WsdlStoreOf(context);
  if (store == nullptr) return nullptr;
  auto& documents = store->documents;
  auto found = documents.find(std::string(name).substr(0, kMaxNameLength));
  return found == documents.end() ? nullptr : found->second;
}

// [WSDLPARSE var=name source=file-or-URL][/WSDLPARSE]
class CWsdlParseContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// With no output, the content is skipped. Otherwise the body runs into a stream that is thrown
// away, so only its effect on the parameters read below matters. A missing var is reported. An
// empty var, or a missing or empty source, returns quietly. Parse errors are written even when a
// document is produced. A produced document replaces any earlier one under the same truncated
// name.
const char* CWsdlParseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return SkipContent(this, text, caller);
  OutputStream discarded;
  const char* after = CContext::Run(text, &discarded, caller);
  const char* var = Param("var");
  if (var == nullptr) {
    ReportError(this, output, kErrWSDLParse, "Missing Required Parameter: var");
    return after;
  }
  const char* source = Param("source");
  if (*var == '\0' || source == nullptr || *source == '\0') return after;
  std::string systemId;
  std::string bytes;
  // When the source cannot be read, the tag ends here and nothing is stored.
  if (!ReadPageSource(this, source, output, systemId, bytes)) return after;
  XmlSourceLoader loader = PageSourceLoader(this);
  XmlSourceScope scope(loader);  // the schema documents the types import
  WsdlParseResult parsed = ParseWsdl(bytes, systemId, EngineFolder());
  WriteXmlErrors(output, parsed.errors);
  // The document is stored only when the parse produced one and the page has a WSDL store.
  if (WsdlPageStore* store = WsdlStoreOf(this); store && parsed.document) {
    store->documents.insert_or_assign(std::string(var).substr(0, kMaxNameLength),
                                      std::move(parsed.document));
  }
  return after;
}

// --- Views -------------------------------------------------------------------

// The values of WsdlMimeAlternative::format (the kMimeFormat texts).
enum class MimeFormat { kContent = 0, kXml = 1, kSoapBody = 2, kMultipartRelated = 3 };
// The values of XsdParticle::nodeType (the kCompositor texts).
enum class Compositor { kAll = 0, kSequence = 1, kChoice = 2, kElementDecl = 3, kAny = 4 };

// The raw format number is cast directly, so it must be one of the MimeFormat values.
MimeFormat FormatOf(const WsdlMimeAlternative& alternative) {
  return static_cast<MimeFormat>(alternative.format);
}
// The raw node type is cast directly, so it must be one of the Compositor values.
Compositor NodeTypeOf(const XsdParticle& particle) {
  return static_cast<Compositor>(particle.nodeType);
}

// What a tag of the family stands for: the current object of every level
// from the document down (a tag copies its container's view and sets its
// own level), and the list a list tag walks.
struct WsdlView {
  // Every raw pointer below points into this document, so holding it keeps those pointers valid
  // for as long as the view exists.
  std::shared_ptr<const WsdlDocument> document;
  const WsdlService* service = nullptr;
  const WsdlPort* port = nullptr;
  const WsdlBinding* binding = nullptr;
  const WsdlOperationBinding* operation = nullptr;
  const WsdlMessageBinding* messageBinding = nullptr;
  const WsdlMessage* message = nullptr;
  const WsdlMessagePart* part = nullptr;
  const WsdlSoapBody* body = nullptr;
  const WsdlSoapHeader* header = nullptr;
  const WsdlSoapBody* headerFault = nullptr;
  const std::vector<std::string>* texts = nullptr;  // encoding styles or bound parts
  const std::string* text = nullptr;
  // Set by WSDLMESSAGEBINDINGPROTOCOLDATA from the message binding's mime list, or by
  // WSDLMIMEFORMATALTERNATIVES from the current MIME part.
  const std::vector<WsdlMimeAlternative>* alternatives = nullptr;
  const WsdlMimeAlternative* alternative = nullptr;
  const WsdlMimePart* mimePart = nullptr;
  // Set either by WSDLMSGPARTSPECS when it selects a part, or by XSDELTSPEC from an
  // element-declaration particle.
  const XsdElement* element = nullptr;
  std::shared_ptr<const XsdType> type;  // made by XSDTYPESPEC
  const XsdAttribute* attribute = nullptr;
  const std::vector<XsdFacet>* facets = nullptr;
  const XsdFacet* facet = nullptr;
  const std::vector<XsdParticle>* particles = nullptr;
  const XsdParticle* particle = nullptr;
};

// One constant definition per tag. The definition that leaves count null describes a single-object
// tag, which never calls select, nameOf or typeOf.
struct WsdlTagDef {
  const char* errorName;           // reports go under this name
  const char* missingText;         // the report when no container is found
  const char* containers[2] = {};  // tags this one may stand in; the nearer wins; none: the top
  KeywordTable keywords;           // the value names answered, INDEX and NUMFOUND included
  // Sets the tag's object (or list) from the container's view, which `view`
  // starts as; false when the container has none.
  bool (*open)(WsdlView& view, const char* container);
  // Writes keyword `word` (its upper-case name) of the current object.
  void (*write)(const WsdlView& view, const char* word, OutputStream* output);
  // A list tag walks a list (with INDEX, NUMFOUND, "max" and the filters);
  // the others have one object and no count.
  std::size_t (*count)(const WsdlView& view) = nullptr;     // the list's length
  void (*select)(WsdlView& view, std::size_t i) = nullptr;  // make item i current
  std::string (*nameOf)(const WsdlView& view) = nullptr;    // the "name" filter's text
  const char* (*typeOf)(const WsdlView& view) = nullptr;    // the "type" filter's text
};

// Sizes are widened to a signed 64-bit integer for StreamWriteInt.
void WriteNumber(OutputStream* output, std::size_t value) {
  StreamWriteInt(output, static_cast<std::int64_t>(value));
}
void WriteLong(OutputStream* output, long value) { StreamWriteInt(output, value); }
// Flags are written as 'T' or 'F', the same letters LISTVARIABLES uses.
void WriteFlag(OutputStream* output, bool value) { output->Put(value ? 'T' : 'F'); }
void WriteText(OutputStream* output, WsdlTextKind kind, int value) {
  StreamWrite(output, WsdlText(kind, value));
}
// An exact byte comparison. The names a write function tests must match the keyword table's
// spelling exactly, or nothing is written.
bool Is(const char* word, const char* name) { return std::strcmp(word, name) == 0; }

class CWsdlTagContext : public CIteratingContext {
 public:
  // The definition is one of the constant tables below, and these outlive every tag, so it is held
  // by reference.
  CWsdlTagContext(CContext* parent, const char* name, const WsdlTagDef& definition)
      : CIteratingContext(parent, name, definition.keywords,
                          {.nameFilter = true,
                           .emptyNameKeepsAll = true,
                           .readsMax = true,
                           .numFoundCountsAll = true}),
        def_(definition) {}

  // Nested tags copy this view when they open. The copy is taken from the container's current item
  // at that moment.
  const WsdlView& View() const { return view_; }

 private:
  bool IsList() const { return def_.count != nullptr; }
  bool Open(OutputStream& output) override;
  // A single-object tag reports one item, so its body runs once for the object that open set.
  std::size_t Count() override { return IsList() ? def_.count(view_) : 1; }
  void Select(std::size_t item, OutputStream&) override {
    if (IsList()) def_.select(view_, item);
  }
  // The keyword index is turned back into its name, so each write function tests names rather than
  // positions.
  void Write(std::size_t keyword, OutputStream& output) override {
    def_.write(view_, def_.keywords[keyword].data(), &output);
  }
  // "name" filters the tags whose items have names; "type" the others.
  const char* WantedName() const override { return def_.nameOf ? Param("name") : nullptr; }
  // Selects the item into view_ to read its name, which leaves that item current.
  std::string ItemName(std::size_t item) override {
    def_.select(view_, item);
    return def_.nameOf(view_);
  }
  // A missing or empty "type", or a tag without typeOf, keeps every item. Otherwise the item is
  // kept when its type text contains the parameter, found with TextFind. Example: type=Foo keeps
  // an item whose type text is "xFoo".
  bool OtherFilter(std::size_t item) override {
    const char* type = Param("type");
    if (type == nullptr || *type == '\0' || def_.typeOf == nullptr) return true;
    def_.select(view_, item);
    return TextFind(def_.typeOf(view_), type) != nullptr;
  }

  const WsdlTagDef& def_;
  WsdlView view_;  // this tag's object and what it stands in
};

// A top-level tag (no containers) opens the document named by "ref". A missing ref is reported,
// but an unknown document only makes Open fail, with no report. Any other tag needs the nearer of
// its container names, which must belong to this family, and reports otherwise. It copies that
// tag's view and lets open derive its own level from it. The container's name is passed so open
// can tell which container it is standing in.
bool CWsdlTagContext::Open(OutputStream& output) {
  if (def_.containers[0] == nullptr) {  // the top: the document named by "ref"
    const char* ref = Param("ref");
    if (ref == nullptr) {
      ReportError(this, &output, def_.errorName, def_.missingText);
      return false;
    }
    view_.document = FindDocument(this, ref);
    return view_.document && def_.open(view_, "");
  }
  // The search starts at parent so that a tag nested in a tag of its own name, such as
  // XSDCONTENTSPECNODES, finds the outer one and not itself.
  CContext* container = def_.containers[1]
                            ? FindContextNamed(parent, def_.containers[0], def_.containers[1])
                            : FindContextNamed(parent, def_.containers[0]);
  auto* family = dynamic_cast<CWsdlTagContext*>(container);
  if (family == nullptr) {
    ReportError(this, &output, def_.errorName, def_.missingText);
    return false;
  }
  view_ = family->View();
  return def_.open(view_, container->name);
}

// The definition is bound at compile time, so MakeTag can build each tag from just a parent and a
// name.
template <const WsdlTagDef& Def>
class CWsdlDefinedTag : public CWsdlTagContext {
 public:
  CWsdlDefinedTag(CContext* parent, const char* name) : CWsdlTagContext(parent, name, Def) {}
};

// --- The definitions, from the document down ----------------------------------------

const char* Name(const std::string& text) { return text.c_str(); }

// The top tag. Open has already found the document, so open has nothing to check. It lists the
// document's services, filtered by service name.
constexpr WsdlTagDef kServiceSpecs{
    .errorName = kErrWSDLSrvcSpecs,
    .missingText = "Missing required parameter 'ref'",
    .keywords = {"INDEX", "NAME", "DOCUMENTATION", "NUMFOUND", "NUMPORTSPECS"},
    .open = [](WsdlView&, const char*) { return true; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, v.service->name);
          if (Is(word, "DOCUMENTATION")) StreamWrite(out, v.service->documentation);
          if (Is(word, "NUMPORTSPECS")) WriteNumber(out, v.service->ports.size());
        },
    .count = [](const WsdlView& v) { return v.document->Definitions().services.size(); },
    .select = [](WsdlView& v,
                 std::size_t i) { v.service = &v.document->Definitions().services[i]; },
    .nameOf = [](const WsdlView& v) { return v.service->name; },
};

// Lists the ports of the service that the enclosing WSDLSRVCSPECS currently has selected.
constexpr WsdlTagDef kPortSpecs{
    .errorName = kErrWSDLPORTSPECS,
    .missingText = "Missing WSDLSRVCSPECS container",
    .containers = {"WSDLSRVCSPECS"},
    .keywords = {"INDEX", "NAME", "DOCUMENTATION", "PROTOCOL", "ADDRESS", "NUMFOUND"},
    .open = [](WsdlView& v, const char*) { return v.service != nullptr; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, v.port->name);
          if (Is(word, "DOCUMENTATION")) StreamWrite(out, v.port->documentation);
          if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, v.port->protocol);
          if (Is(word, "ADDRESS")) StreamWrite(out, v.port->address);
        },
    .count = [](const WsdlView& v) { return v.service->ports.size(); },
    .select = [](WsdlView& v, std::size_t i) { v.port = &v.service->ports[i]; },
    .nameOf = [](const WsdlView& v) { return v.port->name; },
};

// Resolves the current port's binding name to the binding itself. It fails when no port is current
// or no binding of that name exists.
constexpr WsdlTagDef kPortBindingSpec{
    .errorName = kErrWSDLPORTBINDINGSPEC,
    .missingText = "No Containing WSDLPortSpecs context",
    .containers = {"WSDLPORTSPECS"},
    .keywords = {"NAME", "DOCUMENTATION", "PROTOCOL", "NUMOPBINDINGSPECS"},
    .open =
        [](WsdlView& v, const char*) {
          v.binding = v.port ? v.document->FindBinding(v.port->binding) : nullptr;
          return v.binding != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, v.binding->name);
          if (Is(word, "DOCUMENTATION")) StreamWrite(out, v.binding->documentation);
          if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, v.binding->protocol);
          if (Is(word, "NUMOPBINDINGSPECS")) WriteNumber(out, v.binding->operations.size());
        },
};

// Opens only for a binding whose protocol is not kWsdlNoProtocol, so its body is skipped for a
// binding that has no protocol.
constexpr WsdlTagDef kPortBindingProtocolData{
    .errorName = kErrWSDLPORTBINDINGPROTOCOLDATA,
    .missingText = "No Containing WSDLPortBindingSpec context",
    .containers = {"WSDLPORTBINDINGSPEC"},
    .keywords = {"PROTOCOL", "SOAPTRANSPORT", "SOAPSTYLE", "HTTPVERB"},
    .open =
        [](WsdlView& v, const char*) {
          return v.binding != nullptr && v.binding->protocol != kWsdlNoProtocol;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, v.binding->protocol);
          if (Is(word, "SOAPTRANSPORT")) StreamWrite(out, v.binding->soapTransport);
          if (Is(word, "SOAPSTYLE")) WriteText(out, WsdlTextKind::kSoapStyle, v.binding->soapStyle);
          if (Is(word, "HTTPVERB")) StreamWrite(out, v.binding->httpVerb);
        },
};

// Lists the operations of the binding that the enclosing WSDLPORTBINDINGSPEC resolved.
constexpr WsdlTagDef kOpBindingSpecs{
    .errorName = kErrWSDLOPBINDINGSPECS,
    .missingText = "Can't find containing CWSDLPortBindingSpec",
    .containers = {"WSDLPORTBINDINGSPEC"},
    .keywords = {"INDEX", "NAME", "DOCUMENTATION", "OPSPECDOCUMENTATION", "OPERATIONTYPE",
                 "NUMFOUND", "NUMMSGBINDINGSPECS"},
    .open = [](WsdlView& v, const char*) { return v.binding != nullptr; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const WsdlOperationBinding& op = *v.operation;
          if (Is(word, "NAME")) StreamWrite(out, op.name);
          if (Is(word, "DOCUMENTATION")) StreamWrite(out, op.documentation);
          if (Is(word, "OPSPECDOCUMENTATION")) StreamWrite(out, op.operationDocumentation);
          if (Is(word, "OPERATIONTYPE")) {
            WriteText(out, WsdlTextKind::kOperationType, op.operationType);
          }
          if (Is(word, "NUMMSGBINDINGSPECS")) WriteNumber(out, op.messages.size());
        },
    .count = [](const WsdlView& v) { return v.binding->operations.size(); },
    .select = [](WsdlView& v, std::size_t i) { v.operation = &v.binding->operations[i]; },
    .nameOf = [](const WsdlView& v) { return v.operation->name; },
};

// Opens only for an operation whose protocol is not kWsdlNoProtocol.
constexpr WsdlTagDef kOpProtocolData{
    .errorName = kErrWSDLOpProtocolData,
    .missingText = "No Containing OpBindingSpecs context",
    .containers = {"WSDLOPBINDINGSPECS"},
    .keywords = {"PROTOCOL", "SOAPACTION", "SOAPSTYLE", "HTTPLOCATION"},
    .open =
        [](WsdlView& v, const char*) {
          return v.operation != nullptr && v.operation->protocol != kWsdlNoProtocol;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const WsdlOperationBinding& op = *v.operation;
          if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, op.protocol);
          if (Is(word, "SOAPACTION")) StreamWrite(out, op.soapAction);
          if (Is(word, "SOAPSTYLE")) WriteText(out, WsdlTextKind::kSoapStyle, op.soapStyle);
          if (Is(word, "HTTPLOCATION")) StreamWrite(out, op.httpLocation);
        },
};

// The "type" filter matches against the message-type text, so a type parameter keeps only the
// message bindings of the kind it names.
constexpr WsdlTagDef kMsgBindingSpecs{
    .errorName = kErrWSDLMsgBindingSpecs,
    .missingText = "Can't find containing WSDLOpBindingSpecs context",
    .containers = {"WSDLOPBINDINGSPECS"},
    .keywords = {"INDEX", "NAME", "MSGTYPE", "PROTOCOL", "NUMFOUND"},
    .open = [](WsdlView& v, const char*) { return v.operation != nullptr; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const WsdlMessageBinding& mb = *v.messageBinding;
          if (Is(word, "NAME")) StreamWrite(out, mb.name);
          if (Is(word, "MSGTYPE")) WriteText(out, WsdlTextKind::kMessageType, mb.type);
          if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, mb.protocol);
        },
    .count = [](const WsdlView& v) { return v.operation->messages.size(); },
    .select = [](WsdlView& v, std::size_t i) { v.messageBinding = &v.operation->messages[i]; },
    .nameOf = [](const WsdlView& v) { return v.messageBinding->name; },
    .typeOf =
        [](const WsdlView& v) {
          return WsdlText(WsdlTextKind::kMessageType, v.messageBinding->type);
        },
};

// Publishes the message binding's MIME list in the view, so a nested WSDLMIMEFORMATALTERNATIVES
// can walk it directly.
constexpr WsdlTagDef kMessageBindingProtocolData{
    .errorName = kErrWSDLMSGBINDINGPROTOCOLDATA,
    .missingText = "No Containing MsgBindingSPecs context",
    .containers = {"WSDLMSGBINDINGSPECS"},
    .keywords = {"PROTOCOL", "URLREPLACEMENT", "URLENCODED", "NUMMIMEFORMATALTERNATIVES",
                 "NUMSOAPHEADERS"},
    .open =
        [](WsdlView& v, const char*) {
          if (v.messageBinding == nullptr) return false;
          v.alternatives = &v.messageBinding->mime;
          return true;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const WsdlMessageBinding& mb = *v.messageBinding;
          if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, mb.protocol);
          // URLREPLACEMENT and URLENCODED write nothing unless the message binding's protocol is
          // kWsdlHttp.
          if (Is(word, "URLREPLACEMENT") && mb.protocol == kWsdlHttp) {
            WriteFlag(out, mb.urlReplacement);
          }
          if (Is(word, "URLENCODED") && mb.protocol == kWsdlHttp) WriteFlag(out, mb.urlEncoded);
          if (Is(word, "NUMMIMEFORMATALTERNATIVES")) WriteNumber(out, mb.mime.size());
          if (Is(word, "NUMSOAPHEADERS")) WriteNumber(out, mb.headers.size());
        },
};

// Resolves the message binding's message name to the message. It fails when there is no binding or
// no message of that name.
constexpr WsdlTagDef kMessageSpec{
    .errorName = kErrWSDLMSGSPEC,
    .missingText = "No Containing MsgBindingSPecs context",
    .containers = {"WSDLMSGBINDINGSPECS"},
    .keywords = {"NAME", "MESSAGETYPE", "NUMMSGPARTSPECS"},
    .open =
        [](WsdlView& v, const char*) {
          v.message =
              v.messageBinding ? v.document->FindMessage(v.messageBinding->message) : nullptr;
          return v.message != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, v.message->name);
          if (Is(word, "MESSAGETYPE")) {
            WriteText(out, WsdlTextKind::kMessageType, v.messageBinding->type);
          }
          if (Is(word, "NUMMSGPARTSPECS")) WriteNumber(out, v.message->parts.size());
        },
};

// Selecting a part also makes the part's element current. This is how an XSDELTSPEC inside this
// tag finds its element.
constexpr WsdlTagDef kMsgPartSpecs{
    .errorName = kErrWSDLMSGPARTSPECS,
    .missingText = "Can't find containing WSDLSOAPBody context",
    .containers = {"WSDLMESSAGESPEC"},
    .keywords = {"INDEX", "NAME", "NUMFOUND"},
    .open = [](WsdlView& v, const char*) { return v.message != nullptr; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, v.part->name);
        },
    .count = [](const WsdlView& v) { return v.message->parts.size(); },
    .select =
        [](WsdlView& v, std::size_t i) {
          v.part = &v.message->parts[i];
          v.element = &v.part->element;
        },
    .nameOf = [](const WsdlView& v) { return v.part->name; },
};

// Stands for the part that the enclosing WSDLMSGPARTSPECS currently has selected.
constexpr WsdlTagDef kMsgPartSpec{
    .errorName = kErrWSDLMsgPartSpec,
    .missingText = "Can't find containing WSDLMsgPartSpecs context",
    .containers = {"WSDLMSGPARTSPECS"},
    .keywords = {"NAME"},
    .open = [](WsdlView& v, const char*) { return v.part != nullptr; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, v.part->name);
        },
};

// Writes the keywords that SOAP bodies, headers and header faults have in common. Each caller adds
// its own count keyword.
void WriteBody(const WsdlSoapBody& body, const char* word, OutputStream* out) {
  if (Is(word, "USE")) WriteText(out, WsdlTextKind::kSoapUse, body.use);
  if (Is(word, "NAMESPACE")) StreamWrite(out, body.ns);
  if (Is(word, "NUMENCODINGSTYLES")) WriteNumber(out, body.encodingStyles.size());
}

// A message binding's SOAP body (its soap:fault for a fault), or a SOAP body
// that is the current MIME format alternative.
constexpr WsdlTagDef kSoapBody{
    .errorName = kErrWSDLSOAPBODY,
    .missingText = "No Containing WSDLMIMEFormat of WSDLMessageBindingProtocolData Context",
    .containers = {"WSDLMESSAGEBINDINGPROTOCOLDATA", "WSDLMIMEFORMATALTERNATIVES"},
    .keywords = {"USE", "NAMESPACE", "NUMENCODINGSTYLES", "NUMWSDLBOUNDMSGPARTS"},
    .open =
        [](WsdlView& v, const char* container) {
          // Inside a MIME alternative, the body exists only when the alternative's format is
          // kSoapBody. Inside protocol data, the message binding's body is used, or its fault when
          // it has no body. Example: a binding with hasBody false and hasFault true opens on its
          // fault.
          if (std::strcmp(container, "WSDLMIMEFORMATALTERNATIVES") == 0) {
            v.body = v.alternative && FormatOf(*v.alternative) == MimeFormat::kSoapBody
                         ? &v.alternative->body
                         : nullptr;
          } else if (v.messageBinding != nullptr) {
            const WsdlMessageBinding& mb = *v.messageBinding;
            v.body = mb.hasBody ? &mb.body : mb.hasFault ? &mb.fault : nullptr;
          }
          return v.body != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          WriteBody(*v.body, word, out);
          if (Is(word, "NUMWSDLBOUNDMSGPARTS")) WriteNumber(out, v.body->parts.size());
        },
};

std::size_t TextCount(const WsdlView& v) { return v.texts->size(); }
void SelectText(WsdlView& v, std::size_t i) { v.text = &(*v.texts)[i]; }

constexpr WsdlTagDef kEncodingStyles{
    .errorName = kErrWSDLENCODINGSTYLES,
    .missingText = "Can't find containing WSDLSOAPBody or WSDLSOAPHeader context",
    .containers = {"WSDLSOAPBODY", "WSDLSOAPHEADERS"},
    .keywords = {"INDEX", "ENCODINGSTYLE", "NUMFOUND"},
    .open =
        [](WsdlView& v, const char* container) {
          // The nearer container decides the source. Under WSDLSOAPHEADERS, the current header's
          // encoding styles are listed; otherwise the current body's are.
          const WsdlSoapBody* from =
              std::strcmp(container, "WSDLSOAPBODY") == 0 ? v.body : v.header;
          v.texts = from ? &from->encodingStyles : nullptr;
          return v.texts != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "ENCODINGSTYLE")) StreamWrite(out, *v.text);
        },
    .count = TextCount,
    .select = SelectText,
};

// Lists the names of the parts bound in the current SOAP body, filtered by name.
constexpr WsdlTagDef kBoundMessageParts{
    .errorName = kErrWSDLBOUNDMESSAGEPARTS,
    .missingText = "Can't find containing WSDLSOAPBody or WSDLSOAPHeader context",
    .containers = {"WSDLSOAPBODY"},
    .keywords = {"INDEX", "NAME", "NUMFOUND"},
    .open =
        [](WsdlView& v, const char*) {
          v.texts = v.body ? &v.body->parts : nullptr;
          return v.texts != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, *v.text);
        },
    .count = TextCount,
    .select = SelectText,
    .nameOf = [](const WsdlView& v) { return *v.text; },
};

// Lists the SOAP headers of the current message binding.
constexpr WsdlTagDef kSoapHeaders{
    .errorName = kErrWSDLSOAPHEADERS,
    .missingText = "Can't find containing WSDLMESSAGEBINDINGPROTOCOLDATA context",
    .containers = {"WSDLMESSAGEBINDINGPROTOCOLDATA"},
    .keywords = {"INDEX", "USE", "NAMESPACE", "NUMFOUND", "NUMENCODINGSTYLES",
                 "NUMSOAPHEADERFAULTS"},
    .open = [](WsdlView& v, const char*) { return v.messageBinding != nullptr; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          WriteBody(*v.header, word, out);
          if (Is(word, "NUMSOAPHEADERFAULTS")) WriteNumber(out, v.header->faults.size());
        },
    .count = [](const WsdlView& v) { return v.messageBinding->headers.size(); },
    .select = [](WsdlView& v, std::size_t i) { v.header = &v.messageBinding->headers[i]; },
};

// Lists the faults of the header that the enclosing WSDLSOAPHEADERS currently has selected.
constexpr WsdlTagDef kSoapHeaderFaults{
    .errorName = kErrWSDLSOAPHEADERFAULTS,
    .missingText = "Can't find containing WSDLSOAPHeaders context",
    .containers = {"WSDLSOAPHEADERS"},
    .keywords = {"INDEX", "USE", "NAMESPACE", "NUMFOUND"},
    .open = [](WsdlView& v, const char*) { return v.header != nullptr; },
    .write = [](const WsdlView& v, const char* word,
                OutputStream* out) { WriteBody(*v.headerFault, word, out); },
    .count = [](const WsdlView& v) { return v.header->faults.size(); },
    .select = [](WsdlView& v, std::size_t i) { v.headerFault = &v.header->faults[i]; },
};

constexpr WsdlTagDef kMimeFormatAlternatives{
    .errorName = kErrWSDLMIMEFORMATALTERNATIVES,
    .missingText =
        "Can't find containing MIMEMultiPartRelatedParts or MessageBindingProtocolData context",
    .containers = {"WSDLMIMEMRPARTS", "WSDLMESSAGEBINDINGPROTOCOLDATA"},
    .keywords = {"INDEX", "FORMATTYPE", "CONTENTPART", "CONTENTTYPE", "XMLPART", "NUMFOUND",
                 "NUMMIMEMULTIPARTRELATEDPARTS"},
    .open =
        [](WsdlView& v, const char* container) {
          // Under a MIME related part, the list comes from that part. Under protocol data, the
          // list already published by WSDLMESSAGEBINDINGPROTOCOLDATA is kept.
          if (std::strcmp(container, "WSDLMIMEMRPARTS") == 0) {
            v.alternatives = v.mimePart ? &v.mimePart->alternatives : nullptr;
          }
          return v.alternatives != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const WsdlMimeAlternative& a = *v.alternative;
          const MimeFormat format = FormatOf(a);
          if (Is(word, "FORMATTYPE")) WriteText(out, WsdlTextKind::kMimeFormat, a.format);
          // The part and type keywords write only for the format they belong to. For any other
          // format they produce no output.
          if (Is(word, "CONTENTPART") && format == MimeFormat::kContent) StreamWrite(out, a.part);
          if (Is(word, "CONTENTTYPE") && format == MimeFormat::kContent) StreamWrite(out, a.type);
          if (Is(word, "XMLPART") && format == MimeFormat::kXml) StreamWrite(out, a.part);
          if (Is(word, "NUMMIMEMULTIPARTRELATEDPARTS")) WriteNumber(out, a.parts.size());
        },
    .count = [](const WsdlView& v) { return v.alternatives->size(); },
    .select = [](WsdlView& v, std::size_t i) { v.alternative = &(*v.alternatives)[i]; },
    .typeOf =
        [](const WsdlView& v) {
          return WsdlText(WsdlTextKind::kMimeFormat, v.alternative->format);
        },
};

// Opens only when the current alternative is multipart-related, and lists that alternative's
// parts.
constexpr WsdlTagDef kMimeMultipartRelatedParts{
    .errorName = kErrWSDLMIMEMULTIPARTRELATEDPARTS,
    .missingText = "Can't find container context",
    .containers = {"WSDLMIMEFORMATALTERNATIVES"},
    .keywords = {"INDEX", "NUMFOUND", "NUMMIMEFORMATALTERNATIVES"},
    .open =
        [](WsdlView& v, const char*) {
          return v.alternative != nullptr &&
                 FormatOf(*v.alternative) == MimeFormat::kMultipartRelated;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NUMMIMEFORMATALTERNATIVES")) {
            WriteNumber(out, v.mimePart->alternatives.size());
          }
        },
    .count = [](const WsdlView& v) { return v.alternative->parts.size(); },
    .select = [](WsdlView& v, std::size_t i) { v.mimePart = &v.alternative->parts[i]; },
};

// --- Schema ------------------------------------------------------------------

constexpr WsdlTagDef kEltSpec{
    .errorName = kErrXSDEltSpec,
    .missingText = "Cannot find WSDLMsgPartSpecs or XSDContectSpecNodes container",
    .containers = {"WSDLMSGPARTSPECS", "XSDCONTENTSPECNODES"},
    .keywords = {"NAME", "TNSURI", "MINOCCURS", "MAXOCCURS"},
    .open =
        [](WsdlView& v, const char* container) {
          // Inside content nodes, the element exists only when the current particle is an element
          // declaration. Under a message part, the element that WSDLMSGPARTSPECS selected is kept.
          if (std::strcmp(container, "XSDCONTENTSPECNODES") == 0) {
            v.element = v.particle && NodeTypeOf(*v.particle) == Compositor::kElementDecl
                            ? &v.particle->element
                            : nullptr;
          }
          return v.element != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "NAME")) StreamWrite(out, v.element->name);
          if (Is(word, "TNSURI")) StreamWrite(out, v.element->targetNamespace);
          if (Is(word, "MINOCCURS")) WriteLong(out, v.element->minOccurs);
          if (Is(word, "MAXOCCURS")) WriteLong(out, v.element->maxOccurs);
        },
};

constexpr WsdlTagDef kTypeSpec{
    .errorName = kErrXSDTypeSpec,
    .missingText = "Cannot find XSDAttrSpecs or XSDEltSpec container",
    .containers = {"XSDELTSPEC"},
    .keywords = {"NAME", "MODELTYPE", "ISCOMPLEX", "NUMXSDATTRSPECS", "NUMXSDTFACETS"},
    .open =
        [](WsdlView& v, const char*) {
          // A new type view is built from the element's type each time this tag opens, using the
          // document's patterns. It is held by shared_ptr so nested tags that copy the view share
          // it.
          if (v.element == nullptr) return false;
          v.type =
              std::make_shared<const XsdType>(
              ViewXsdType(v.element->type, v.element->typeName, &v.document->Patterns()));
          return true;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const XsdType& t = *v.type;
          if (Is(word, "NAME")) StreamWrite(out, t.name);
          if (Is(word, "MODELTYPE")) WriteText(out, WsdlTextKind::kModelType, t.modelType);
          if (Is(word, "ISCOMPLEX")) WriteFlag(out, t.isComplex);
          if (Is(word, "NUMXSDATTRSPECS")) WriteNumber(out, t.attributes.size());
          if (Is(word, "NUMXSDTFACETS")) WriteNumber(out, t.facets.size());
        },
};

// Lists the attributes of the type that XSDTYPESPEC built, filtered by name and by datatype text.
constexpr WsdlTagDef kAttrSpecs{
    .errorName = kErrWXSDAttrSpecs,
    .missingText = "Can't find containing WXSDEltSpec context",
    .containers = {"XSDTYPESPEC"},
    .keywords = {"INDEX", "NAME", "TYPE", "USAGE", "NUMFOUND", "NUMXSDTFACETS"},
    .open = [](WsdlView& v, const char*) { return v.type != nullptr; },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const XsdAttribute& a = *v.attribute;
          if (Is(word, "NAME")) StreamWrite(out, a.name);
          if (Is(word, "TYPE")) WriteText(out, WsdlTextKind::kDatatype, a.datatype);
          if (Is(word, "USAGE")) WriteText(out, WsdlTextKind::kAttributeUse, a.usage);
          if (Is(word, "NUMXSDTFACETS")) WriteNumber(out, a.constraints.size());
        },
    .count = [](const WsdlView& v) { return v.type->attributes.size(); },
    .select = [](WsdlView& v, std::size_t i) { v.attribute = &v.type->attributes[i]; },
    .nameOf = [](const WsdlView& v) { return v.attribute->name; },
    .typeOf =
        [](const WsdlView& v) { return WsdlText(WsdlTextKind::kDatatype, v.attribute->datatype); },
};

constexpr WsdlTagDef kSimpleTypeFacets{
    .errorName = kErrXSDSTFACETS,
    .missingText = "Can't find containing XSDTypeSpec or XSDAttrSpecs context",
    .containers = {"XSDTYPESPEC", "XSDATTRSPECS"},
    .keywords = {"INDEX", "TYPE", "CONSTRAINTTYPE", "CONSTRAINT", "ISATTRFACET", "NUMFOUND"},
    .open =
        [](WsdlView& v, const char* container) {
          // The nearer container decides the source. Under XSDATTRSPECS, the current attribute's
          // constraints are listed; otherwise the type's own facets are.
          if (std::strcmp(container, "XSDATTRSPECS") == 0) {
            v.facets = v.attribute ? &v.attribute->constraints : nullptr;
          } else {
            v.facets = v.type ? &v.type->facets : nullptr;
          }
          return v.facets != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const XsdFacet& f = *v.facet;
          if (Is(word, "TYPE")) StreamWrite(out, f.type);
          if (Is(word, "CONSTRAINTTYPE")) {
            // The formatConstraint flag chooses between the two fixed texts.
            StreamWrite(out, f.formatConstraint ? "FORMAT_CONSTRAINT" : "VALUE_CONSTRAINT");
          }
          if (Is(word, "CONSTRAINT")) StreamWrite(out, f.value);
          if (Is(word, "ISATTRFACET")) WriteFlag(out, f.attribute);
        },
    .count = [](const WsdlView& v) { return v.facets->size(); },
    .select = [](WsdlView& v, std::size_t i) { v.facet = &(*v.facets)[i]; },
    .typeOf = [](const WsdlView& v) { return Name(v.facet->type); },
};

// Publishes the type's content particles in the view, so a nested XSDCONTENTSPECNODES can list
// them.
constexpr WsdlTagDef kContentSpec{
    .errorName = kErrXSDContentSpec,
    .missingText = "Cannot find XSDTypeSpec container",
    .containers = {"XSDTYPESPEC"},
    .keywords = {"MODELTYPE", "NUMCONTENTSPECNODES"},
    .open =
        [](WsdlView& v, const char*) {
          v.particles = v.type ? &v.type->content : nullptr;
          return v.particles != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "MODELTYPE")) WriteText(out, WsdlTextKind::kModelType, v.type->modelType);
          if (Is(word, "NUMCONTENTSPECNODES")) WriteNumber(out, v.particles->size());
        },
};

constexpr WsdlTagDef kContentSpecNodes{
    .errorName = kErrXSDContentSpecNodes,
    .missingText = "Can't find containing XSDContentSpec context",
    .containers = {"XSDCONTENTSPEC", "XSDCONTENTSPECNODES"},
    .keywords = {"INDEX", "NODETYPE", "MINOCCURS", "MAXOCCURS", "NUMFOUND"},
    .open =
        [](WsdlView& v, const char* container) {
          // Nested in itself, the tag lists the children of the outer tag's current particle.
          // Under XSDCONTENTSPEC it keeps the type's top-level particles. Example: a sequence of
          // two elements is one node under XSDCONTENTSPEC, and a nested XSDCONTENTSPECNODES lists
          // its two children.
          if (std::strcmp(container, "XSDCONTENTSPECNODES") == 0) {
            v.particles = v.particle ? &v.particle->children : nullptr;
          }
          return v.particles != nullptr;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          const XsdParticle& p = *v.particle;
          if (Is(word, "NODETYPE")) WriteText(out, WsdlTextKind::kCompositor, p.nodeType);
          if (Is(word, "MINOCCURS")) WriteLong(out, p.minOccurs);
          if (Is(word, "MAXOCCURS")) WriteLong(out, p.maxOccurs);
        },
    .count = [](const WsdlView& v) { return v.particles->size(); },
    .select = [](WsdlView& v, std::size_t i) { v.particle = &(*v.particles)[i]; },
    .typeOf =
        [](const WsdlView& v) { return WsdlText(WsdlTextKind::kCompositor, v.particle->nodeType); },
};

constexpr WsdlTagDef kAnySpec{
    .errorName = kErrXSDAnySpec,
    .missingText = "Cannot find XSDContentSpecNodes container",
    .containers = {"XSDCONTENTSPECNODES"},
    .keywords = {"TARGETNAMESPACE", "PROCESSCONTENTS"},
    .open =
        [](WsdlView& v, const char*) {
          // Opens only for a particle whose node type is kAny.
          return v.particle != nullptr && NodeTypeOf(*v.particle) == Compositor::kAny;
        },
    .write =
        [](const WsdlView& v, const char* word, OutputStream* out) {
          if (Is(word, "TARGETNAMESPACE")) StreamWrite(out, v.particle->wildcardNamespace);
          if (Is(word, "PROCESSCONTENTS")) {
            WriteText(out, WsdlTextKind::kProcessContents, v.particle->processContents);
          }
        },
};

// [WSDLDOCUMENTATION ref=name]
const char* WsdlDocumentation(CApplicationContext& app, const char* afterName,
                              OutputStream* output, CContext* caller) {
  // With no output, only the parameters are consumed. A missing ref is treated as an empty name.
  // When no document matches, a message naming the reference is written in place of the
  // documentation.
  ValueParams params(&app, afterName, output, caller);
  if (output == nullptr) return params.Next();
  const char* ref = params.Find("ref");
  std::string name = ref ? ref : "";
  if (auto document = FindDocument(&app, name.c_str())) {
    StreamWrite(output, document->Definitions().documentation);
  } else {
    StreamWrite(output, "[WSDLDocumentation ref=" + name +
                            "] could not find WSDLParse reference variable '" + name + "'");
  }
  return params.Next();
}

const ApplicationValueEntry kWsdlValues[] = {{"WSDLDOCUMENTATION", WsdlDocumentation, 450}};
const ApplicationValueFamily kWsdlValueFamily(kWsdlValues);

}  // namespace

// Each tag name here is what the definitions' container names and FindContextNamed look for.
// Renaming a tag means changing those container names too.
static const TagEntry kWsdlTags[] = {
    {"WSDLPARSE", MakeTag<CWsdlParseContext>},
    {"WSDLSRVCSPECS", MakeTag<CWsdlDefinedTag<kServiceSpecs>>},
    {"WSDLPORTSPECS", MakeTag<CWsdlDefinedTag<kPortSpecs>>},
    {"WSDLPORTBINDINGSPEC", MakeTag<CWsdlDefinedTag<kPortBindingSpec>>},
    {"WSDLPORTBINDINGPROTOCOLDATA", MakeTag<CWsdlDefinedTag<kPortBindingProtocolData>>},
    {"WSDLOPBINDINGSPECS", MakeTag<CWsdlDefinedTag<kOpBindingSpecs>>},
    {"WSDLOPPROTOCOLDATA", MakeTag<CWsdlDefinedTag<kOpProtocolData>>},
    {"WSDLMSGBINDINGSPECS", MakeTag<CWsdlDefinedTag<kMsgBindingSpecs>>},
    {"WSDLMESSAGEBINDINGPROTOCOLDATA", MakeTag<CWsdlDefinedTag<kMessageBindingProtocolData>>},
    {"WSDLMESSAGESPEC", MakeTag<CWsdlDefinedTag<kMessageSpec>>},
    {"WSDLMSGPARTSPECS", MakeTag<CWsdlDefinedTag<kMsgPartSpecs>>},
    {"WSDLMSGPARTSPEC", MakeTag<CWsdlDefinedTag<kMsgPartSpec>>},
    {"WSDLSOAPBODY", MakeTag<CWsdlDefinedTag<kSoapBody>>},
    {"WSDLENCSTYLES", MakeTag<CWsdlDefinedTag<kEncodingStyles>>},
    {"WSDLBOUNDMESSAGEPARTS", MakeTag<CWsdlDefinedTag<kBoundMessageParts>>},
    {"WSDLSOAPHEADERS", MakeTag<CWsdlDefinedTag<kSoapHeaders>>},
    {"WSDLSOAPHEADERFAULTS", MakeTag<CWsdlDefinedTag<kSoapHeaderFaults>>},
    {"WSDLMIMEFORMATALTERNATIVES", MakeTag<CWsdlDefinedTag<kMimeFormatAlternatives>>},
    {"WSDLMIMEMRPARTS", MakeTag<CWsdlDefinedTag<kMimeMultipartRelatedParts>>},
    {"XSDELTSPEC", MakeTag<CWsdlDefinedTag<kEltSpec>>},
    {"XSDTYPESPEC", MakeTag<CWsdlDefinedTag<kTypeSpec>>},
    {"XSDATTRSPECS", MakeTag<CWsdlDefinedTag<kAttrSpecs>>},
    {"XSDSTFACETS", MakeTag<CWsdlDefinedTag<kSimpleTypeFacets>>},
    {"XSDCONTENTSPEC", MakeTag<CWsdlDefinedTag<kContentSpec>>},
    {"XSDCONTENTSPECNODES", MakeTag<CWsdlDefinedTag<kContentSpecNodes>>},
    {"XSDANYSPEC", MakeTag<CWsdlDefinedTag<kAnySpec>>},
};
static const TagFamily kWsdlFamily(kWsdlTags);
