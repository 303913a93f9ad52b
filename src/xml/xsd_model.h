// Views of XML Schema components for the XSD inspection tags, read from the
// schema component model of the WSDL document's types. The views point into
// that model: they are valid while the WsdlDocument that built it lives.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/psvi/XSElementDeclaration.hpp>
#include <xercesc/framework/psvi/XSSimpleTypeDefinition.hpp>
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

// The pattern facets of the schema documents as they are written. The
// schema library joins a restriction's pattern facets with "|" and splits
// them again at every "|", so a facet holding an alternation comes out in
// pieces; this index gives back each facet whole, in the schema's order.
class XsdPatternIndex {
 public:
  // Records the restrictions of one schema document (its root element).
  void AddSchema(const xercesc::DOMElement* schema);

  // The pattern values as written of `type`, whose library values are
  // `pieces`; empty when no restriction of the documents matches for sure.
  std::vector<std::string> Find(xercesc::XSSimpleTypeDefinition* type,
                                const std::vector<std::string>& pieces) const;

 private:
  using Values = std::vector<std::string>;
  std::map<std::pair<std::string, std::string>, Values> named_;  // by namespace and type name
  std::map<Values, std::vector<Values>> byPieces_;  // the distinct facet lists per split
};

// The element view of a declaration with the given occurrences.
XsdElement ViewXsdElement(xercesc::XSElementDeclaration* declaration, long minOccurs,
                          long maxOccurs);

// Everything the type tags show of `type` (which may be null: an unknown or
// placeholder type has only its name). Pattern facets are taken whole from
// `patterns` when it knows them.
XsdType ViewXsdType(xercesc::XSTypeDefinition* type, const std::string& name,
                    const XsdPatternIndex* patterns = nullptr);

// UTF-8 text of a schema library string (null gives "").
std::string XsdText(const XMLCh* text);
