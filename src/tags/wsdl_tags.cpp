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
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "engine/value_params.h"
#include "tags/shared/xml_page_io.h"
#include "xml/wsdl_parse.h"
#include "xml/wsdl_texts.h"

namespace {

// --- The page's documents ----------------------------------------------------

struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return TextCompare(a.c_str(), b.c_str()) < 0;
  }
};

struct WsdlPageStore : PageStore {
  std::map<std::string, std::shared_ptr<const WsdlDocument>, NameLess> documents;
};

constexpr std::size_t kMaxNameLength = 63;

// The page's WSDL store, or null for a tag run outside a page.
WsdlPageStore* WsdlStoreOf(CContext* context) {
  CContext* app = FindContextNamed(context, "APPLICATION");
  PageStores* stores = app ? app->Stores() : nullptr;
  return stores ? stores->Get<WsdlPageStore>() : nullptr;
}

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

const char* CWsdlParseContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr) return CContext::Run(text, nullptr, caller);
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
  if (!ReadPageSource(this, source, output, systemId, bytes)) return after;
  WsdlParseResult parsed = ParseWsdl(bytes, systemId, EngineFolder());
  WriteXmlErrors(output, parsed.errors);
  if (WsdlPageStore* store = WsdlStoreOf(this); store && parsed.document) {
    store->documents.insert_or_assign(std::string(var).substr(0, kMaxNameLength),
                                      std::move(parsed.document));
  }
  return after;
}

// --- Views -------------------------------------------------------------------

// What a tag of the family stands for: the current object of every level
// from the document down (a tag copies its container's view and sets its
// own level), and the list a list tag walks.
struct WsdlView {
  std::shared_ptr<const WsdlDocument> document;
  const WsdlService* service = nullptr;
  const WsdlPort* port = nullptr;
  const WsdlBinding* binding = nullptr;
  const WsdlOperationBinding* operation = nullptr;
  const WsdlMessageBinding* message_binding = nullptr;
  const WsdlMessage* message = nullptr;
  const WsdlMessagePart* part = nullptr;
  const WsdlSoapBody* body = nullptr;
  const WsdlSoapHeader* header = nullptr;
  const WsdlSoapBody* header_fault = nullptr;
  const std::vector<std::string>* texts = nullptr;  // encoding styles or bound parts
  const std::string* text = nullptr;
  const std::vector<WsdlMimeAlternative>* alternatives = nullptr;
  const WsdlMimeAlternative* alternative = nullptr;
  const WsdlMimePart* mime_part = nullptr;
  const XsdElement* element = nullptr;
  std::shared_ptr<const XsdType> type;  // made by XSDTYPESPEC
  const XsdAttribute* attribute = nullptr;
  const std::vector<XsdFacet>* facets = nullptr;
  const XsdFacet* facet = nullptr;
  const std::vector<XsdParticle>* particles = nullptr;
  const XsdParticle* particle = nullptr;
};

struct WsdlTagDef {
  const char* errorName;     // reports go under this name
  const char* missingText;   // the report when no container is found
  const char* containers[2];  // tags this one may stand in; the nearer wins
  const char* keywords;       // the value names answered, INDEX and NUMFOUND included
  bool list;                  // walks a list (INDEX, NUMFOUND, "max" and filters)
  // Sets the tag's object (or list) from the container's view, which `view`
  // starts as; false when the container has none.
  bool (*open)(WsdlView& view, const char* container);
  std::size_t (*count)(const WsdlView& view);     // list tags: the list's length
  void (*select)(WsdlView& view, std::size_t i);  // list tags: make item i current
  std::string (*name_of)(const WsdlView& view);   // the "name" filter's text, or null
  const char* (*type_of)(const WsdlView& view);   // the "type" filter's text, or null
  // Writes keyword `word` (its upper-case name) of the current object.
  void (*write)(const WsdlView& view, const char* word, OutputStream* output);
};

void WriteNumber(OutputStream* output, std::size_t value) {
  StreamWriteInt(output, static_cast<std::int64_t>(value));
}
void WriteLong(OutputStream* output, long value) { StreamWriteInt(output, value); }
void WriteFlag(OutputStream* output, bool value) { output->Put(value ? 'T' : 'F'); }
void WriteText(OutputStream* output, WsdlTextKind kind, int value) {
  StreamWrite(output, WsdlText(kind, value));
}
bool Is(const char* word, const char* name) { return std::strcmp(word, name) == 0; }

class CWsdlTagContext : public CContext {
 public:
  CWsdlTagContext(CContext* parent, const char* name, const WsdlTagDef& definition)
      : CContext(parent, name), def_(definition) {
    keywords = definition.keywords;
  }
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override;

  const WsdlView& View() const { return view_; }

 private:
  bool Open(OutputStream* output);
  bool Shown() const;

  const WsdlTagDef& def_;
  WsdlView view_;          // this tag's object and what it stands in
  std::size_t index_ = 0;  // INDEX: the number of the current shown item
  std::size_t found_ = 0;  // NUMFOUND: the list's length
};

bool CWsdlTagContext::Open(OutputStream* output) {
  if (def_.containers[0] == nullptr) {  // the top: the document named by "ref"
    const char* ref = Param("ref");
    if (ref == nullptr) {
      ReportError(this, output, def_.errorName, def_.missingText);
      return false;
    }
    view_.document = FindDocument(this, ref);
    return view_.document && def_.open(view_, "");
  }
  CContext* container = def_.containers[1]
                            ? FindContextNamed(parent, def_.containers[0], def_.containers[1])
                            : FindContextNamed(parent, def_.containers[0]);
  auto* family = dynamic_cast<CWsdlTagContext*>(container);
  if (family == nullptr) {
    ReportError(this, output, def_.errorName, def_.missingText);
    return false;
  }
  view_ = family->View();
  return def_.open(view_, container->name);
}

bool CWsdlTagContext::Shown() const {
  const char* name = Param("name");
  if (name != nullptr && *name != '\0' && def_.name_of != nullptr) {
    std::string item = def_.name_of(view_);
    const char* exact = Param("exact");
    if (exact != nullptr && (*exact == 'F' || *exact == 'f')) {
      return TextFind(item.c_str(), name) != nullptr;
    }
    return TextCompare(item.c_str(), name) == 0;
  }
  const char* type = Param("type");
  if (type != nullptr && *type != '\0' && def_.type_of != nullptr) {
    return TextFind(def_.type_of(view_), type) != nullptr;
  }
  return true;
}

const char* CWsdlTagContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (output == nullptr || !Open(output)) return CContext::Run(text, nullptr, caller);
  if (!def_.list) return CContext::Run(text, output, this);
  found_ = def_.count(view_);
  const char* maxText = Param("max");
  long max = LeadingInt(maxText);
  const char* after = nullptr;
  index_ = 1;
  for (std::size_t i = 0; i < found_ && (max < 1 || index_ <= static_cast<std::size_t>(max)); ++i) {
    def_.select(view_, i);
    if (!Shown()) continue;
    after = CContext::Run(text, output, this);
    ++index_;
    if (after == nullptr) return nullptr;
  }
  return after ? after : CContext::Run(text, nullptr, caller);
}

const char* CWsdlTagContext::ResolveName(const char* text, OutputStream* output,
                                         CContext* caller) {
  char word[CContext::kNameMax + 1];
  std::size_t length = ReadWord(text, word, CContext::kNameMax);
  if (length == 0) return nullptr;
  for (char* c = word; *c; ++c) *c = UpperChar(*c);
  // Whole words of the keyword list only.
  const char* at = std::strstr(def_.keywords, word);
  while (at != nullptr &&
         ((at != def_.keywords && at[-1] != ' ') || (at[length] != ' ' && at[length] != '\0'))) {
    at = std::strstr(at + 1, word);
  }
  if (at == nullptr) return nullptr;
  if (output != nullptr) {
    if (Is(word, "INDEX")) {
      WriteNumber(output, index_);
    } else if (Is(word, "NUMFOUND")) {
      WriteNumber(output, found_);
    } else {
      def_.write(view_, word, output);
    }
  }
  return ReadValueParams(caller, text + length, nullptr);
}

template <const WsdlTagDef& Def>
class CWsdlDefinedTag : public CWsdlTagContext {
 public:
  CWsdlDefinedTag(CContext* parent, const char* name) : CWsdlTagContext(parent, name, Def) {}
};

// --- The definitions, from the document down ----------------------------------------

const char* Name(const std::string& text) { return text.c_str(); }

const WsdlTagDef kServiceSpecs{
    kErrWSDLSrvcSpecs,
    "Missing required parameter 'ref'",
    {nullptr, nullptr},
    "INDEX NAME DOCUMENTATION NUMFOUND NUMPORTSPECS",
    true,
    [](WsdlView&, const char*) { return true; },
    [](const WsdlView& v) { return v.document->Definitions().services.size(); },
    [](WsdlView& v, std::size_t i) { v.service = &v.document->Definitions().services[i]; },
    [](const WsdlView& v) { return v.service->name; },
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      if (Is(word, "NAME")) StreamWrite(out, v.service->name);
      if (Is(word, "DOCUMENTATION")) StreamWrite(out, v.service->documentation);
      if (Is(word, "NUMPORTSPECS")) WriteNumber(out, v.service->ports.size());
    }};

const WsdlTagDef kPortSpecs{kErrWSDLPORTSPECS,
                            "Missing WSDLSRVCSPECS container",
                            {"WSDLSRVCSPECS", nullptr},
                            "INDEX NAME DOCUMENTATION PROTOCOL ADDRESS NUMFOUND",
                            true,
                            [](WsdlView& v, const char*) { return v.service != nullptr; },
                            [](const WsdlView& v) { return v.service->ports.size(); },
                            [](WsdlView& v, std::size_t i) { v.port = &v.service->ports[i]; },
                            [](const WsdlView& v) { return v.port->name; },
                            nullptr,
                            [](const WsdlView& v, const char* word, OutputStream* out) {
                              if (Is(word, "NAME")) StreamWrite(out, v.port->name);
                              if (Is(word, "DOCUMENTATION"))
                                StreamWrite(out, v.port->documentation);
                              if (Is(word, "PROTOCOL"))
                                WriteText(out, WsdlTextKind::kProtocol, v.port->protocol);
                              if (Is(word, "ADDRESS")) StreamWrite(out, v.port->address);
                            }};

const WsdlTagDef kPortBindingSpec{kErrWSDLPORTBINDINGSPEC,
                                  "No Containing WSDLPortSpecs context",
                                  {"WSDLPORTSPECS", nullptr},
                                  "NAME DOCUMENTATION PROTOCOL NUMOPBINDINGSPECS",
                                  false,
                                  [](WsdlView& v, const char*) {
                                    v.binding =
                                        v.port ? v.document->FindBinding(v.port->binding) : nullptr;
                                    return v.binding != nullptr;
                                  },
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  [](const WsdlView& v, const char* word, OutputStream* out) {
                                    if (Is(word, "NAME")) StreamWrite(out, v.binding->name);
                                    if (Is(word, "DOCUMENTATION"))
                                      StreamWrite(out, v.binding->documentation);
                                    if (Is(word, "PROTOCOL"))
                                      WriteText(out, WsdlTextKind::kProtocol, v.binding->protocol);
                                    if (Is(word, "NUMOPBINDINGSPECS"))
                                      WriteNumber(out, v.binding->operations.size());
                                  }};

const WsdlTagDef kPortBindingProtocolData{
    kErrWSDLPORTBINDINGPROTOCOLDATA,
    "No Containing WSDLPortBindingSpec context",
    {"WSDLPORTBINDINGSPEC", nullptr},
    "PROTOCOL SOAPTRANSPORT SOAPSTYLE HTTPVERB",
    false,
    [](WsdlView& v, const char*) {
      return v.binding != nullptr && v.binding->protocol != kWsdlNoProtocol;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, v.binding->protocol);
      if (Is(word, "SOAPTRANSPORT")) StreamWrite(out, v.binding->soapTransport);
      if (Is(word, "SOAPSTYLE")) WriteText(out, WsdlTextKind::kSoapStyle, v.binding->soapStyle);
      if (Is(word, "HTTPVERB")) StreamWrite(out, v.binding->httpVerb);
    }};

const WsdlTagDef kOpBindingSpecs{
    kErrWSDLOPBINDINGSPECS,
    "Can't find containing CWSDLPortBindingSpec",
    {"WSDLPORTBINDINGSPEC", nullptr},
    "INDEX NAME DOCUMENTATION OPSPECDOCUMENTATION OPERATIONTYPE NUMFOUND NUMMSGBINDINGSPECS",
    true,
    [](WsdlView& v, const char*) { return v.binding != nullptr; },
    [](const WsdlView& v) { return v.binding->operations.size(); },
    [](WsdlView& v, std::size_t i) { v.operation = &v.binding->operations[i]; },
    [](const WsdlView& v) { return v.operation->name; },
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const WsdlOperationBinding& op = *v.operation;
      if (Is(word, "NAME")) StreamWrite(out, op.name);
      if (Is(word, "DOCUMENTATION")) StreamWrite(out, op.documentation);
      if (Is(word, "OPSPECDOCUMENTATION")) StreamWrite(out, op.operationDocumentation);
      if (Is(word, "OPERATIONTYPE")) {
        WriteText(out, WsdlTextKind::kOperationType, op.operationType);
      }
      if (Is(word, "NUMMSGBINDINGSPECS")) WriteNumber(out, op.messages.size());
    }};

const WsdlTagDef kOpProtocolData{kErrWSDLOpProtocolData,
                                 "No Containing OpBindingSpecs context",
                                 {"WSDLOPBINDINGSPECS", nullptr},
                                 "PROTOCOL SOAPACTION SOAPSTYLE HTTPLOCATION",
                                 false,
                                 [](WsdlView& v, const char*) {
                                   return v.operation != nullptr &&
                                          v.operation->protocol != kWsdlNoProtocol;
                                 },
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 [](const WsdlView& v, const char* word, OutputStream* out) {
                                   const WsdlOperationBinding& op = *v.operation;
                                   if (Is(word, "PROTOCOL"))
                                     WriteText(out, WsdlTextKind::kProtocol, op.protocol);
                                   if (Is(word, "SOAPACTION")) StreamWrite(out, op.soapAction);
                                   if (Is(word, "SOAPSTYLE"))
                                     WriteText(out, WsdlTextKind::kSoapStyle, op.soapStyle);
                                   if (Is(word, "HTTPLOCATION")) StreamWrite(out, op.httpLocation);
                                 }};

const WsdlTagDef kMsgBindingSpecs{
    kErrWSDLMsgBindingSpecs,
    "Can't find containing WSDLOpBindingSpecs context",
    {"WSDLOPBINDINGSPECS", nullptr},
    "INDEX NAME MSGTYPE PROTOCOL NUMFOUND",
    true,
    [](WsdlView& v, const char*) { return v.operation != nullptr; },
    [](const WsdlView& v) { return v.operation->messages.size(); },
    [](WsdlView& v, std::size_t i) { v.message_binding = &v.operation->messages[i]; },
    [](const WsdlView& v) { return v.message_binding->name; },
    [](const WsdlView& v) { return WsdlText(WsdlTextKind::kMessageType, v.message_binding->type); },
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const WsdlMessageBinding& mb = *v.message_binding;
      if (Is(word, "NAME")) StreamWrite(out, mb.name);
      if (Is(word, "MSGTYPE")) WriteText(out, WsdlTextKind::kMessageType, mb.type);
      if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, mb.protocol);
    }};

const WsdlTagDef kMessageBindingProtocolData{
    kErrWSDLMSGBINDINGPROTOCOLDATA,
    "No Containing MsgBindingSPecs context",
    {"WSDLMSGBINDINGSPECS", nullptr},
    "PROTOCOL URLREPLACEMENT URLENCODED NUMMIMEFORMATALTERNATIVES NUMSOAPHEADERS",
    false,
    [](WsdlView& v, const char*) {
      if (v.message_binding == nullptr) return false;
      v.alternatives = &v.message_binding->mime;
      return true;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const WsdlMessageBinding& mb = *v.message_binding;
      if (Is(word, "PROTOCOL")) WriteText(out, WsdlTextKind::kProtocol, mb.protocol);
      if (Is(word, "URLREPLACEMENT") && mb.protocol == kWsdlHttp) {
        WriteFlag(out, mb.urlReplacement);
      }
      if (Is(word, "URLENCODED") && mb.protocol == kWsdlHttp) WriteFlag(out, mb.urlEncoded);
      if (Is(word, "NUMMIMEFORMATALTERNATIVES")) WriteNumber(out, mb.mime.size());
      if (Is(word, "NUMSOAPHEADERS")) WriteNumber(out, mb.headers.size());
    }};

const WsdlTagDef kMessageSpec{
    kErrWSDLMSGSPEC,
    "No Containing MsgBindingSPecs context",
    {"WSDLMSGBINDINGSPECS", nullptr},
    "NAME MESSAGETYPE NUMMSGPARTSPECS",
    false,
    [](WsdlView& v, const char*) {
      v.message = v.message_binding ? v.document->FindMessage(v.message_binding->message) : nullptr;
      return v.message != nullptr;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      if (Is(word, "NAME")) StreamWrite(out, v.message->name);
      if (Is(word, "MESSAGETYPE")) {
        WriteText(out, WsdlTextKind::kMessageType, v.message_binding->type);
      }
      if (Is(word, "NUMMSGPARTSPECS")) WriteNumber(out, v.message->parts.size());
    }};

const WsdlTagDef kMsgPartSpecs{kErrWSDLMSGPARTSPECS,
                               "Can't find containing WSDLSOAPBody context",
                               {"WSDLMESSAGESPEC", nullptr},
                               "INDEX NAME NUMFOUND",
                               true,
                               [](WsdlView& v, const char*) { return v.message != nullptr; },
                               [](const WsdlView& v) { return v.message->parts.size(); },
                               [](WsdlView& v, std::size_t i) {
                                 v.part = &v.message->parts[i];
                                 v.element = &v.part->element;
                               },
                               [](const WsdlView& v) { return v.part->name; },
                               nullptr,
                               [](const WsdlView& v, const char* word, OutputStream* out) {
                                 if (Is(word, "NAME")) StreamWrite(out, v.part->name);
                               }};

const WsdlTagDef kMsgPartSpec{kErrWSDLMsgPartSpec,
                              "Can't find containing WSDLMsgPartSpecs context",
                              {"WSDLMSGPARTSPECS", nullptr},
                              "NAME",
                              false,
                              [](WsdlView& v, const char*) { return v.part != nullptr; },
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              [](const WsdlView& v, const char* word, OutputStream* out) {
                                if (Is(word, "NAME")) StreamWrite(out, v.part->name);
                              }};

void WriteBody(const WsdlSoapBody& body, const char* word, OutputStream* out) {
  if (Is(word, "USE")) WriteText(out, WsdlTextKind::kSoapUse, body.use);
  if (Is(word, "NAMESPACE")) StreamWrite(out, body.ns);
  if (Is(word, "NUMENCODINGSTYLES")) WriteNumber(out, body.encodingStyles.size());
}

// A message binding's SOAP body (its soap:fault for a fault), or a SOAP body
// that is the current MIME format alternative.
const WsdlTagDef kSoapBody{
    kErrWSDLSOAPBODY,
    "No Containing WSDLMIMEFormat of WSDLMessageBindingProtocolData Context",
    {"WSDLMESSAGEBINDINGPROTOCOLDATA", "WSDLMIMEFORMATALTERNATIVES"},
    "USE NAMESPACE NUMENCODINGSTYLES NUMWSDLBOUNDMSGPARTS",
    false,
    [](WsdlView& v, const char* container) {
      if (std::strcmp(container, "WSDLMIMEFORMATALTERNATIVES") == 0) {
        v.body = v.alternative && v.alternative->format == 2 ? &v.alternative->body : nullptr;
      } else if (v.message_binding != nullptr) {
        const WsdlMessageBinding& mb = *v.message_binding;
        v.body = mb.hasBody ? &mb.body : mb.hasFault ? &mb.fault : nullptr;
      }
      return v.body != nullptr;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      WriteBody(*v.body, word, out);
      if (Is(word, "NUMWSDLBOUNDMSGPARTS")) WriteNumber(out, v.body->parts.size());
    }};

std::size_t TextCount(const WsdlView& v) { return v.texts->size(); }
void SelectText(WsdlView& v, std::size_t i) { v.text = &(*v.texts)[i]; }

const WsdlTagDef kEncodingStyles{
    kErrWSDLENCODINGSTYLES,
    "Can't find containing WSDLSOAPBody or WSDLSOAPHeader context",
    {"WSDLSOAPBODY", "WSDLSOAPHEADERS"},
    "INDEX ENCODINGSTYLE NUMFOUND",
    true,
    [](WsdlView& v, const char* container) {
      const WsdlSoapBody* from = std::strcmp(container, "WSDLSOAPBODY") == 0 ? v.body : v.header;
      v.texts = from ? &from->encodingStyles : nullptr;
      return v.texts != nullptr;
    },
    TextCount,
    SelectText,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      if (Is(word, "ENCODINGSTYLE")) StreamWrite(out, *v.text);
    }};

const WsdlTagDef kBoundMessageParts{kErrWSDLBOUNDMESSAGEPARTS,
                                    "Can't find containing WSDLSOAPBody or WSDLSOAPHeader context",
                                    {"WSDLSOAPBODY", nullptr},
                                    "INDEX NAME NUMFOUND",
                                    true,
                                    [](WsdlView& v, const char*) {
                                      v.texts = v.body ? &v.body->parts : nullptr;
                                      return v.texts != nullptr;
                                    },
                                    TextCount,
                                    SelectText,
                                    [](const WsdlView& v) { return *v.text; },
                                    nullptr,
                                    [](const WsdlView& v, const char* word, OutputStream* out) {
                                      if (Is(word, "NAME")) StreamWrite(out, *v.text);
                                    }};

const WsdlTagDef kSoapHeaders{
    kErrWSDLSOAPHEADERS,
    "Can't find containing WSDLMESSAGEBINDINGPROTOCOLDATA context",
    {"WSDLMESSAGEBINDINGPROTOCOLDATA", nullptr},
    "INDEX USE NAMESPACE NUMFOUND NUMENCODINGSTYLES NUMSOAPHEADERFAULTS",
    true,
    [](WsdlView& v, const char*) { return v.message_binding != nullptr; },
    [](const WsdlView& v) { return v.message_binding->headers.size(); },
    [](WsdlView& v, std::size_t i) { v.header = &v.message_binding->headers[i]; },
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      WriteBody(*v.header, word, out);
      if (Is(word, "NUMSOAPHEADERFAULTS")) WriteNumber(out, v.header->faults.size());
    }};

const WsdlTagDef kSoapHeaderFaults{
    kErrWSDLSOAPHEADERFAULTS,
    "Can't find containing WSDLSOAPHeaders context",
    {"WSDLSOAPHEADERS", nullptr},
    "INDEX USE NAMESPACE NUMFOUND",
    true,
    [](WsdlView& v, const char*) { return v.header != nullptr; },
    [](const WsdlView& v) { return v.header->faults.size(); },
    [](WsdlView& v, std::size_t i) { v.header_fault = &v.header->faults[i]; },
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      WriteBody(*v.header_fault, word, out);
    }};

const WsdlTagDef kMimeFormatAlternatives{
    kErrWSDLMIMEFORMATALTERNATIVES,
    "Can't find containing MIMEMultiPartRelatedParts or MessageBindingProtocolData context",
    {"WSDLMIMEMRPARTS", "WSDLMESSAGEBINDINGPROTOCOLDATA"},
    "INDEX FORMATTYPE CONTENTPART CONTENTTYPE XMLPART NUMFOUND NUMMIMEMULTIPARTRELATEDPARTS",
    true,
    [](WsdlView& v, const char* container) {
      if (std::strcmp(container, "WSDLMIMEMRPARTS") == 0) {
        v.alternatives = v.mime_part ? &v.mime_part->alternatives : nullptr;
      }
      return v.alternatives != nullptr;
    },
    [](const WsdlView& v) { return v.alternatives->size(); },
    [](WsdlView& v, std::size_t i) { v.alternative = &(*v.alternatives)[i]; },
    nullptr,
    [](const WsdlView& v) { return WsdlText(WsdlTextKind::kMimeFormat, v.alternative->format); },
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const WsdlMimeAlternative& a = *v.alternative;
      if (Is(word, "FORMATTYPE")) WriteText(out, WsdlTextKind::kMimeFormat, a.format);
      if (Is(word, "CONTENTPART") && a.format == 0) StreamWrite(out, a.part);
      if (Is(word, "CONTENTTYPE") && a.format == 0) StreamWrite(out, a.type);
      if (Is(word, "XMLPART") && a.format == 1) StreamWrite(out, a.part);
      if (Is(word, "NUMMIMEMULTIPARTRELATEDPARTS")) WriteNumber(out, a.parts.size());
    }};

const WsdlTagDef kMimeMultipartRelatedParts{
    kErrWSDLMIMEMULTIPARTRELATEDPARTS,
    "Can't find container context",
    {"WSDLMIMEFORMATALTERNATIVES", nullptr},
    "INDEX NUMFOUND NUMMIMEFORMATALTERNATIVES",
    true,
    [](WsdlView& v, const char*) { return v.alternative != nullptr && v.alternative->format == 3; },
    [](const WsdlView& v) { return v.alternative->parts.size(); },
    [](WsdlView& v, std::size_t i) { v.mime_part = &v.alternative->parts[i]; },
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      if (Is(word, "NUMMIMEFORMATALTERNATIVES")) WriteNumber(out, v.mime_part->alternatives.size());
    }};

// --- Schema ------------------------------------------------------------------

const WsdlTagDef kEltSpec{
    kErrXSDEltSpec,
    "Cannot find WSDLMsgPartSpecs or XSDContectSpecNodes container",
    {"WSDLMSGPARTSPECS", "XSDCONTENTSPECNODES"},
    "NAME TNSURI MINOCCURS MAXOCCURS",
    false,
    [](WsdlView& v, const char* container) {
      if (std::strcmp(container, "XSDCONTENTSPECNODES") == 0) {
        v.element = v.particle && v.particle->nodeType == 3 ? &v.particle->element : nullptr;
      }
      return v.element != nullptr;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      if (Is(word, "NAME")) StreamWrite(out, v.element->name);
      if (Is(word, "TNSURI")) StreamWrite(out, v.element->targetNamespace);
      if (Is(word, "MINOCCURS")) WriteLong(out, v.element->minOccurs);
      if (Is(word, "MAXOCCURS")) WriteLong(out, v.element->maxOccurs);
    }};

const WsdlTagDef kTypeSpec{
    kErrXSDTypeSpec,
    "Cannot find XSDAttrSpecs or XSDEltSpec container",
    {"XSDELTSPEC", nullptr},
    "NAME MODELTYPE ISCOMPLEX NUMXSDATTRSPECS NUMXSDTFACETS",
    false,
    [](WsdlView& v, const char*) {
      if (v.element == nullptr) return false;
      v.type = std::make_shared<const XsdType>(ViewXsdType(v.element->type, v.element->typeName));
      return true;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const XsdType& t = *v.type;
      if (Is(word, "NAME")) StreamWrite(out, t.name);
      if (Is(word, "MODELTYPE")) WriteText(out, WsdlTextKind::kModelType, t.modelType);
      if (Is(word, "ISCOMPLEX")) WriteFlag(out, t.isComplex);
      if (Is(word, "NUMXSDATTRSPECS")) WriteNumber(out, t.attributes.size());
      if (Is(word, "NUMXSDTFACETS")) WriteNumber(out, t.facets.size());
    }};

const WsdlTagDef kAttrSpecs{
    kErrWXSDAttrSpecs,
    "Can't find containing WXSDEltSpec context",
    {"XSDTYPESPEC", nullptr},
    "INDEX NAME TYPE USAGE NUMFOUND NUMXSDTFACETS",
    true,
    [](WsdlView& v, const char*) { return v.type != nullptr; },
    [](const WsdlView& v) { return v.type->attributes.size(); },
    [](WsdlView& v, std::size_t i) { v.attribute = &v.type->attributes[i]; },
    [](const WsdlView& v) { return v.attribute->name; },
    [](const WsdlView& v) { return WsdlText(WsdlTextKind::kDatatype, v.attribute->datatype); },
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const XsdAttribute& a = *v.attribute;
      if (Is(word, "NAME")) StreamWrite(out, a.name);
      if (Is(word, "TYPE")) WriteText(out, WsdlTextKind::kDatatype, a.datatype);
      if (Is(word, "USAGE")) WriteText(out, WsdlTextKind::kAttributeUse, a.usage);
      if (Is(word, "NUMXSDTFACETS")) WriteNumber(out, a.constraints.size());
    }};

const WsdlTagDef kSimpleTypeFacets{
    kErrXSDSTFACETS,
    "Can't find containing XSDTypeSpec or XSDAttrSpecs context",
    {"XSDTYPESPEC", "XSDATTRSPECS"},
    "INDEX TYPE CONSTRAINTTYPE CONSTRAINT ISATTRFACET NUMFOUND",
    true,
    [](WsdlView& v, const char* container) {
      if (std::strcmp(container, "XSDATTRSPECS") == 0) {
        v.facets = v.attribute ? &v.attribute->constraints : nullptr;
      } else {
        v.facets = v.type ? &v.type->facets : nullptr;
      }
      return v.facets != nullptr;
    },
    [](const WsdlView& v) { return v.facets->size(); },
    [](WsdlView& v, std::size_t i) { v.facet = &(*v.facets)[i]; },
    nullptr,
    [](const WsdlView& v) { return Name(v.facet->type); },
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const XsdFacet& f = *v.facet;
      if (Is(word, "TYPE")) StreamWrite(out, f.type);
      if (Is(word, "CONSTRAINTTYPE")) {
        StreamWrite(out, f.formatConstraint ? "FORMAT_CONSTRAINT" : "VALUE_CONSTRAINT");
      }
      if (Is(word, "CONSTRAINT")) StreamWrite(out, f.value);
      if (Is(word, "ISATTRFACET")) WriteFlag(out, f.attribute);
    }};

const WsdlTagDef kContentSpec{kErrXSDContentSpec,
                              "Cannot find XSDTypeSpec container",
                              {"XSDTYPESPEC", nullptr},
                              "MODELTYPE NUMCONTENTSPECNODES",
                              false,
                              [](WsdlView& v, const char*) {
                                v.particles = v.type ? &v.type->content : nullptr;
                                return v.particles != nullptr;
                              },
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              [](const WsdlView& v, const char* word, OutputStream* out) {
                                if (Is(word, "MODELTYPE"))
                                  WriteText(out, WsdlTextKind::kModelType, v.type->modelType);
                                if (Is(word, "NUMCONTENTSPECNODES"))
                                  WriteNumber(out, v.particles->size());
                              }};

const WsdlTagDef kContentSpecNodes{
    kErrXSDContentSpecNodes,
    "Can't find containing XSDContentSpec context",
    {"XSDCONTENTSPEC", "XSDCONTENTSPECNODES"},
    "INDEX NODETYPE MINOCCURS MAXOCCURS NUMFOUND",
    true,
    [](WsdlView& v, const char* container) {
      if (std::strcmp(container, "XSDCONTENTSPECNODES") == 0) {
        v.particles = v.particle ? &v.particle->children : nullptr;
      }
      return v.particles != nullptr;
    },
    [](const WsdlView& v) { return v.particles->size(); },
    [](WsdlView& v, std::size_t i) { v.particle = &(*v.particles)[i]; },
    nullptr,
    [](const WsdlView& v) { return WsdlText(WsdlTextKind::kCompositor, v.particle->nodeType); },
    [](const WsdlView& v, const char* word, OutputStream* out) {
      const XsdParticle& p = *v.particle;
      if (Is(word, "NODETYPE")) WriteText(out, WsdlTextKind::kCompositor, p.nodeType);
      if (Is(word, "MINOCCURS")) WriteLong(out, p.minOccurs);
      if (Is(word, "MAXOCCURS")) WriteLong(out, p.maxOccurs);
    }};

const WsdlTagDef kAnySpec{
    kErrXSDAnySpec,
    "Cannot find XSDContentSpecNodes container",
    {"XSDCONTENTSPECNODES", nullptr},
    "TARGETNAMESPACE PROCESSCONTENTS",
    false,
    [](WsdlView& v, const char*) { return v.particle != nullptr && v.particle->nodeType == 4; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const WsdlView& v, const char* word, OutputStream* out) {
      if (Is(word, "TARGETNAMESPACE")) StreamWrite(out, v.particle->wildcardNamespace);
      if (Is(word, "PROCESSCONTENTS")) {
        WriteText(out, WsdlTextKind::kProcessContents, v.particle->processContents);
      }
    }};

// [WSDLDOCUMENTATION ref=name]
const char* WsdlDocumentation(CApplicationContext& app, const char* afterName,
                              OutputStream* output, CContext* caller) {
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
