// Reading a WSDL 1.1 document into a WsdlDocument. The document and its
// inline schemas are parsed from memory only: no external DTD, entity or
// schema is fetched; the only schemas a schema may import by location are
// the three standard ones ("wsdl.xsd", "wsdl-soap.xsd", "xml.xsd") read from
// `schemaFolder`. Nothing is written to disk.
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
