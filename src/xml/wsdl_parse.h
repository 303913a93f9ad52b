// Reading a WSDL 1.1 document into a WsdlDocument. The document and its
// inline schemas are parsed from memory: no external DTD or entity is
// fetched. The three standard schemas ("wsdl.xsd", "wsdl-soap.xsd",
// "xml.xsd") are read from `schemaFolder`; every other schema document an
// import, include or redefine names is read through the calling thread's
// XmlSourceScope (none: refused and reported), its location taken relative
// to the naming schema's system id (`systemId` for the inline schemas).
// Nothing is written to disk.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "xml/wsdl_model.h"
#include "xml/xml_messages.h"

struct WsdlParseResult {
  std::shared_ptr<WsdlDocument> document;  // null when the XML was not well formed
  XmlMessages errors;                       // parse and schema errors, in order
};

// Elements are matched by namespace and local name: the WSDL 1.1 namespace
// (or no namespace) for the WSDL elements; the SOAP 1.1 and 1.2, HTTP and
// MIME binding namespaces for the extensions, whatever their prefixes.
WsdlParseResult ParseWsdl(std::string_view text, const std::string& systemId,
                          const std::string& schemaFolder);
