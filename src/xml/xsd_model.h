// Views of XML Schema components for the XSD inspection tags, read from the
// schema component model of the WSDL document's types. The views point into
// that model: they are valid while the WsdlDocument that built it lives.
#pragma once

#include <string>
#include <vector>
#include <xercesc/framework/psvi/XSElementDeclaration.hpp>
#include <xercesc/framework/psvi/XSTypeDefinition.hpp>

constexpr long kXsdUnbounded = -1;  // a maximum occurrence of "unbounded"

// An element declaration as a message part or a particle uses it.
struct XsdElement {
  std::string name;
  std::string targetNamespace;
  xercesc::XSTypeDefinition* type = nullptr;  // null when the type is unknown
  std::string typeName;                      // the type's name, also when unknown
  long minOccurs = 1;
  long maxOccurs = 1;
};

// A facet of a simple type, or a value constraint of an attribute.
struct XsdFacet {
  std::string type;        // "length", "enumeration", ... or "FIXED_VALUE", "DEFAULT_VALUE", "ENUM"
  bool formatConstraint;  // length, minLength, maxLength, pattern, totalDigits, fractionDigits
  std::string value;
  bool attribute;  // a constraint of an attribute rather than a facet of a type
};

struct XsdAttribute {
  std::string name;
  int datatype = -1;  // WsdlTextKind::kDatatype value
  int usage = 4;      // WsdlTextKind::kAttributeUse value
  std::vector<XsdFacet> constraints;
};

struct XsdParticle {
  int nodeType = 0;  // WsdlTextKind::kCompositor value
  long minOccurs = 1;
  long maxOccurs = 1;
  XsdElement element;                 // when nodeType is ELEMENT_DECL
  std::string wildcardNamespace;     // when nodeType is ANY
  int processContents = 2;           // WsdlTextKind::kProcessContents value, for ANY
  std::vector<XsdParticle> children;  // for ALL, SEQUENCE and CHOICE
};

struct XsdType {
  std::string name;
  int modelType = 0;  // WsdlTextKind::kModelType value
  bool isComplex = false;
  std::vector<XsdAttribute> attributes;
  std::vector<XsdFacet> facets;
  std::vector<XsdParticle> content;  // the top particle of a complex type, if any
};

// The element view of a declaration with the given occurrences.
XsdElement ViewXsdElement(xercesc::XSElementDeclaration* declaration, long minOccurs,
                          long maxOccurs);

// Everything the type tags show of `type` (which may be null: an unknown or
// placeholder type has only its name).
XsdType ViewXsdType(xercesc::XSTypeDefinition* type, const std::string& name);

// UTF-8 text of a schema library string (null gives "").
std::string XsdText(const XMLCh* text);
