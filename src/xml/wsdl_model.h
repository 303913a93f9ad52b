// The model of a WSDL 1.1 service description that the inspection tags walk:
// services and ports, bindings with their operations and message bindings
// (SOAP, HTTP and MIME details), port types, abstract messages and their
// parts, whose elements point into the schema component model of the
// document's types. A WsdlDocument owns that model; it is used by one
// page's thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/framework/XMLGrammarPool.hpp>

#include "xml/xsd_model.h"

enum WsdlProtocol { kWsdlNoProtocol = -1, kWsdlSoap = 0, kWsdlHttp = 1 };

struct WsdlPort {
  std::string name;
  std::string documentation;
  int protocol = kWsdlNoProtocol;  // of its address element
  std::string address;
  std::string binding;  // local name of the binding
};

struct WsdlService {
  std::string name;
  std::string documentation;
  std::vector<WsdlPort> ports;
};

// soap:body, soap:header, soap:headerfault and soap:fault share these.
struct WsdlSoapBody {
  std::string name;     // soap:fault
  std::string message;  // soap:header and headerfault
  std::string part;     // soap:header and headerfault
  std::vector<std::string> parts;
  int use = -1;  // WsdlTextKind::kSoapUse value
  std::vector<std::string> encodingStyles;
  std::string ns;
};

struct WsdlSoapHeader : WsdlSoapBody {
  std::vector<WsdlSoapBody> faults;
};

struct WsdlMimePart;

// One format alternative: mime:content, mime:mimeXml, soap:body or
// mime:multipartRelated (with its parts).
struct WsdlMimeAlternative {
  int format = 0;  // WsdlTextKind::kMimeFormat value
  std::string part;
  std::string type;
  WsdlSoapBody body;
  std::vector<WsdlMimePart> parts;
};

struct WsdlMimePart {
  std::vector<WsdlMimeAlternative> alternatives;
};

struct WsdlMessagePart {
  std::string name;
  XsdElement element;
};

struct WsdlMessage {
  std::string name;
  std::string documentation;
  std::vector<WsdlMessagePart> parts;
};

struct WsdlMessageBinding {
  std::string name;
  int type = 0;  // WsdlTextKind::kMessageType value
  int protocol = kWsdlNoProtocol;
  std::string message;  // local name of the abstract message
  bool hasBody = false;
  WsdlSoapBody body;
  std::vector<WsdlSoapHeader> headers;
  bool hasFault = false;
  WsdlSoapBody fault;
  bool urlReplacement = false;
  bool urlEncoded = false;
  std::vector<WsdlMimeAlternative> mime;  // alternatives directly in the message
};

struct WsdlOperationBinding {
  std::string name;
  std::string documentation;
  std::string operationDocumentation;  // of the port type's operation
  int operationType = 1;               // WsdlTextKind::kOperationType value
  int protocol = kWsdlNoProtocol;
  std::string soapAction;
  int soapStyle = -1;  // WsdlTextKind::kSoapStyle value
  std::string httpLocation;
  std::vector<WsdlMessageBinding> messages;
};

struct WsdlBinding {
  std::string name;
  std::string documentation;
  std::string portType;
  int protocol = kWsdlNoProtocol;
  std::string soapTransport;
  int soapStyle = -1;
  std::string httpVerb;
  std::vector<WsdlOperationBinding> operations;
};

struct WsdlDefinitions {
  std::string documentation;
  std::string targetNamespace;
  std::vector<WsdlService> services;
  std::map<std::string, WsdlBinding> bindings;  // by name
  std::map<std::string, WsdlMessage> messages;  // by name
};

class WsdlDocument {
 public:
  WsdlDocument(WsdlDefinitions definitions, std::unique_ptr<xercesc::XMLGrammarPool> grammars,
               XsdPatternIndex patterns)
      : definitions_(std::move(definitions)),
        grammars_(std::move(grammars)),
        patterns_(std::move(patterns)) {}
  WsdlDocument(const WsdlDocument&) = delete;
  WsdlDocument& operator=(const WsdlDocument&) = delete;

  const WsdlDefinitions& Definitions() const { return definitions_; }
  const WsdlBinding* FindBinding(const std::string& name) const;
  const WsdlMessage* FindMessage(const std::string& name) const;
  // The pattern facets of the document's schemas as written.
  const XsdPatternIndex& Patterns() const { return patterns_; }

 private:
  WsdlDefinitions definitions_;                        // refers into grammars_
  std::unique_ptr<xercesc::XMLGrammarPool> grammars_;  // owns the schema component model
  XsdPatternIndex patterns_;
};
