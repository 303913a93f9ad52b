// The texts the WSDL and XSD inspection tags write for enumerated values:
// one table per kind; a value outside a table has no text.
#pragma once

enum class WsdlTextKind {
  kModelType,        // 0 "Empty" .. 5 "Simple"
  kDatatype,         // 0 "String" .. 26 "AnySimpleType"
  kAttributeUse,     // 0 "OPTIONAL, default value supplied" .. 8 "PROHIBITED"
  kMessageType,      // 0 "INPUT", 1 "OUTPUT", 2 "FAULT"
  kProcessContents,  // 0 "lax", 1 "skip", 2 "strict"
  kCompositor,       // 0 "ALL" .. 4 "ANY"
  kProtocol,         // 0 "SOAP", 1 "HTTP"
  kMimeFormat,       // 0 "CONTENT" .. 3 "MULTIPARTRELATED"
  kSoapStyle,        // 0 "RPC", 1 "DOCUMENT"
  kSoapUse,          // 0 "LITERAL", 1 "ENCODED"
  kOperationType,    // 0 "ONE_WAY" .. 3 "NOTIFICATION"
};

// The text of `value`, or "" when the kind has none for it.
const char* WsdlText(WsdlTextKind kind, int value);
