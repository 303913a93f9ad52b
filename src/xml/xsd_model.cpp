/*
 * Turns a Xerces schema model into plain views with UTF-8 strings. ViewXsdType gives a type's
 * content kind, facets, attributes and one root particle, and ViewParticle walks model groups
 * recursively. Element terms become XsdElement views that hold only a pointer to their type, so
 * deeper types are viewed on request. XsdPatternIndex reads the schema DOM to recover pattern
 * values as they were written. AddSchema should run for each schema document before ViewXsdType is
 * given the index.
 */
#include "xml/xsd_model.h"

#include <algorithm>

#include <xercesc/framework/psvi/XSAttributeDeclaration.hpp>
#include <xercesc/framework/psvi/XSAttributeUse.hpp>
#include <xercesc/framework/psvi/XSComplexTypeDefinition.hpp>
#include <xercesc/framework/psvi/XSFacet.hpp>
#include <xercesc/framework/psvi/XSModelGroup.hpp>
#include <xercesc/framework/psvi/XSMultiValueFacet.hpp>
#include <xercesc/framework/psvi/XSParticle.hpp>
#include <xercesc/framework/psvi/XSSimpleTypeDefinition.hpp>
#include <xercesc/framework/psvi/XSWildcard.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

using namespace xercesc;

namespace {

// Nesting of model groups followed; deeper groups are not shown.
constexpr int kMaxParticleDepth = 64;
// Steps up a chain of simple types looked at for an inherited facet.
constexpr int kMaxDerivationDepth = 64;

enum ModelType { kEmpty = 0, kAny = 1, kMixedComplex = 3, kChildren = 4, kSimple = 5 };
enum Compositor { kAll = 0, kSequence = 1, kChoice = 2, kElementDecl = 3, kAnyNode = 4 };

struct FacetName {
  XSSimpleTypeDefinition::FACET facet;
  const char* name;
  bool format;
};

const FacetName kFacetNames[] = {
    {XSSimpleTypeDefinition::FACET_LENGTH, "length", true},
    {XSSimpleTypeDefinition::FACET_MINLENGTH, "minLength", true},
    {XSSimpleTypeDefinition::FACET_MAXLENGTH, "maxLength", true},
    {XSSimpleTypeDefinition::FACET_PATTERN, "pattern", true},
    {XSSimpleTypeDefinition::FACET_WHITESPACE, "whiteSpace", false},
    {XSSimpleTypeDefinition::FACET_MAXINCLUSIVE, "maxInclusive", false},
    {XSSimpleTypeDefinition::FACET_MAXEXCLUSIVE, "maxExclusive", false},
    {XSSimpleTypeDefinition::FACET_MINEXCLUSIVE, "minExclusive", false},
    {XSSimpleTypeDefinition::FACET_MININCLUSIVE, "minInclusive", false},
    {XSSimpleTypeDefinition::FACET_TOTALDIGITS, "totalDigits", true},
    {XSSimpleTypeDefinition::FACET_FRACTIONDIGITS, "fractionDigits", true},
    {XSSimpleTypeDefinition::FACET_ENUMERATION, "enumeration", false},
};

// Linear search of kFacetNames. A facet not listed there gives null, and callers skip it.
const FacetName* NameOf(XSSimpleTypeDefinition::FACET facet) {
  for (const FacetName& name : kFacetNames) {
    if (name.facet == facet) return &name;
  }
  return nullptr;
}

long MaxOccurs(XSParticle* particle) {
  // An unbounded maximum becomes kXsdUnbounded; any other maximum is cast from the library's
  // count.
  return particle->getMaxOccursUnbounded() ? kXsdUnbounded
                                           : static_cast<long>(particle->getMaxOccurs());
}

constexpr const XMLCh* kSchemaNs = u"http://www.w3.org/2001/XMLSchema";

// The library's values of the pattern facet of `simple` (empty without one).
std::vector<std::string> PatternPieces(XSSimpleTypeDefinition* simple) {
  std::vector<std::string> pieces;
  XSMultiValueFacetList* list = simple->getMultiValueFacets();
  // The list may be null. Only pattern facets that have values contribute, in the library's order.
  for (XMLSize_t i = 0; list != nullptr && i < list->size(); ++i) {
    XSMultiValueFacet* facet = list->elementAt(i);
    StringList* values = facet->getLexicalFacetValues();
    if (facet->getFacetKind() != XSSimpleTypeDefinition::FACET_PATTERN || values == nullptr) {
      continue;
    }
    for (XMLSize_t v = 0; v < values->size(); ++v) pieces.push_back(XsdText(values->elementAt(v)));
  }
  return pieces;
}

// The pieces the library makes of pattern values: split at every "|",
// empty pieces dropped.
std::vector<std::string> SplitPatterns(const std::vector<std::string>& values) {
  std::vector<std::string> pieces;
  for (const std::string& value : values) {
    std::size_t start = 0;
    // The "<=" lets a value that ends in "|", or an empty value, be scanned once more without
    // adding an empty piece. "a|b" pushes "a" (bar 1) and then "b" (bar 3, after which start is 4
    // and the loop ends); "a||" pushes only "a".
    while (start <= value.size()) {
      std::size_t bar = value.find('|', start);
      if (bar == std::string::npos) bar = value.size();
      if (bar > start) pieces.push_back(value.substr(start, bar - start));
      start = bar + 1;
    }
  }
  return pieces;
}

// The facets a simple type carries, in the library's order, enumeration and
// pattern values one by one.
std::vector<XsdFacet> SimpleTypeFacets(XSSimpleTypeDefinition* simple,
                                       const XsdPatternIndex* patterns) {
  std::vector<XsdFacet> facets;
  // Single-valued facets come first, then each value of the multi-valued ones.
  if (XSFacetList* list = simple->getFacets()) {
    for (XMLSize_t i = 0; i < list->size(); ++i) {
      XSFacet* facet = list->elementAt(i);
      if (const FacetName* name = NameOf(facet->getFacetKind())) {
        facets.push_back({name->name, name->format, XsdText(facet->getLexicalFacetValue()), false});
      }
    }
  }
  if (XSMultiValueFacetList* list = simple->getMultiValueFacets()) {
    for (XMLSize_t i = 0; i < list->size(); ++i) {
      XSMultiValueFacet* facet = list->elementAt(i);
      const FacetName* name = NameOf(facet->getFacetKind());
      StringList* values = facet->getLexicalFacetValues();
      if (name == nullptr || values == nullptr) continue;
      if (facet->getFacetKind() == XSSimpleTypeDefinition::FACET_PATTERN && patterns != nullptr) {
        // With an index, the pattern values as written replace the library's pieces. If the
        // library holds "[a-z]+" and "[0-9]+" from the written value "[a-z]+|[0-9]+", one facet
        // with the written value results. When Find returns nothing, the loop below lists the
        // pieces instead.
        std::vector<std::string> whole = patterns->Find(simple, PatternPieces(simple));
        if (!whole.empty()) {
          for (std::string& value : whole) facets.push_back({name->name, name->format, value, false});
          continue;
        }
      }
      for (XMLSize_t v = 0; v < values->size(); ++v) {
        facets.push_back({name->name, name->format, XsdText(values->elementAt(v)), false});
      }
    }
  }
  return facets;
}

int DatatypeOf(XSSimpleTypeDefinition* simple) {
  DatatypeValidator* validator = simple ? simple->getDatatypeValidator() : nullptr;
  // -1 means no datatype: there is no simple type, no validator, or the validator's kind is
  // unknown. Otherwise the result is the validator's type number.
  if (validator == nullptr || validator->getType() == DatatypeValidator::UnKnown) return -1;
  return static_cast<int>(validator->getType());
}

XsdAttribute ViewAttribute(XSAttributeUse* use) {
  XsdAttribute attribute;
  XSAttributeDeclaration* declaration = use->getAttrDeclaration();
  attribute.name = XsdText(declaration->getName());
  XSSimpleTypeDefinition* type = declaration->getTypeDefinition();
  attribute.datatype = DatatypeOf(type);
  bool fixed = use->getConstraintType() == XSConstants::VALUE_CONSTRAINT_FIXED;
  bool defaulted = use->getConstraintType() == XSConstants::VALUE_CONSTRAINT_DEFAULT;
  // Required and fixed gives 3, required otherwise gives 2. Optional and fixed gives 1, optional
  // with a default gives 0, and optional with no value constraint gives 4.
  if (use->getRequired()) {
    attribute.usage = fixed ? 3 : 2;
  } else {
    attribute.usage = fixed ? 1 : defaulted ? 0 : 4;
  }
  if (fixed || defaulted) {
    // A fixed or default value is kept as a constraint; for example, a default of "en" gives
    // DEFAULT_VALUE "en".
    attribute.constraints.push_back(
        {fixed ? "FIXED_VALUE" : "DEFAULT_VALUE", false, XsdText(use->getConstraintValue()), true});
  }
  if (type != nullptr) {
    // No pattern index is passed here. Only enumeration values are kept, each as an ENUM
    // constraint in facet order.
    for (XsdFacet& facet : SimpleTypeFacets(type, nullptr)) {
      if (facet.type == "enumeration")
        attribute.constraints.push_back({"ENUM", false, facet.value, true});
    }
  }
  return attribute;
}

std::string WildcardNamespace(XSWildcard* wildcard) {
  if (wildcard->getConstraintType() == XSWildcard::NSCONSTRAINT_ANY) return "##any";
  // A "not" constraint is shown as "##other" without its list. Otherwise the listed namespaces are
  // joined with single spaces, and an empty list gives "".
  if (wildcard->getConstraintType() == XSWildcard::NSCONSTRAINT_NOT) return "##other";
  std::string text;
  if (StringList* list = wildcard->getNsConstraintList()) {
    for (XMLSize_t i = 0; i < list->size(); ++i) {
      if (!text.empty()) text += ' ';
      text += XsdText(list->elementAt(i));
    }
  }
  return text;
}

int ProcessContentsOf(XSWildcard* wildcard) {
  switch (wildcard->getProcessContents()) {
    case XSWildcard::PC_LAX:
      return 0;
    case XSWildcard::PC_SKIP:
      return 1;
    default:
      return 2;
  }
}

XsdParticle ViewParticle(XSParticle* particle, int depth) {
  XsdParticle view;
  view.minOccurs = static_cast<long>(particle->getMinOccurs());
  view.maxOccurs = MaxOccurs(particle);
  switch (particle->getTermType()) {
    case XSParticle::TERM_ELEMENT:
      view.nodeType = kElementDecl;
      view.element = ViewXsdElement(particle->getElementTerm(), view.minOccurs, view.maxOccurs);
      break;
    case XSParticle::TERM_WILDCARD:
      view.nodeType = kAnyNode;
      view.wildcardNamespace = WildcardNamespace(particle->getWildcardTerm());
      view.processContents = ProcessContentsOf(particle->getWildcardTerm());
      break;
    case XSParticle::TERM_MODELGROUP: {
      XSModelGroup* group = particle->getModelGroupTerm();
      view.nodeType = group->getCompositor() == XSModelGroup::COMPOSITOR_ALL      ? kAll
                       : group->getCompositor() == XSModelGroup::COMPOSITOR_CHOICE ? kChoice
                                                                                   : kSequence;
      XSParticleList* particles = group->getParticles();
      // A group at depth kMaxParticleDepth keeps its compositor and bounds but gets no children,
      // which ends recursion through nested groups. Element terms are not expanded, so they never
      // recurse.
      if (particles != nullptr && depth < kMaxParticleDepth) {
        for (XMLSize_t i = 0; i < particles->size(); ++i) {
          view.children.push_back(ViewParticle(particles->elementAt(i), depth + 1));
        }
      }
      break;
    }
    default:
      break;
  }
  return view;
}

bool IsAnyType(XSTypeDefinition* type) {
  // True only for anyType in the XML Schema namespace, so a user type that is also named anyType
  // does not match.
  return XMLString::equals(type->getName(), SchemaSymbols::fgATTVAL_ANYTYPE) &&
         XMLString::equals(type->getNamespace(), SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
}

}  // namespace

void XsdPatternIndex::AddSchema(const DOMElement* schema) {
  // getAttribute yields an empty string when the schema has no targetNamespace, so types of such a
  // schema are keyed with "".
  std::string targetNamespace = XsdText(schema->getAttribute(u"targetNamespace"));
  // Every restriction of the document, found without recursion.
  std::vector<const DOMElement*> stack{schema};
  while (!stack.empty()) {
    const DOMElement* e = stack.back();
    stack.pop_back();
    // Children are pushed before the restriction check, so every element is visited, including
    // restrictions nested inside local types.
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      stack.push_back(c);
    }
    if (!XMLString::equals(e->getNamespaceURI(), kSchemaNs) ||
        !XMLString::equals(e->getLocalName(), u"restriction")) {
      continue;
    }
    Values values;
    for (DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (XMLString::equals(c->getNamespaceURI(), kSchemaNs) &&
          XMLString::equals(c->getLocalName(), u"pattern")) {
        values.push_back(XsdText(c->getAttribute(u"value")));
      }
    }
    if (values.empty()) continue;
    // The key is the split form, which is what PatternPieces gives for a type. Different written
    // lists with the same pieces, such as "a|b" and "a" plus "b", are stored as separate lists
    // under one key.
    std::vector<Values>& same = byPieces_[SplitPatterns(values)];
    // Identical lists from several restrictions are stored once, so a key becomes ambiguous only
    // when the spellings really differ.
    if (std::find(same.begin(), same.end(), values) == same.end()) same.push_back(values);
    auto* type = dynamic_cast<const DOMElement*>(e->getParentNode());
    // Only a named simpleType directly under this schema is recorded by its qualified name. Local
    // and anonymous types are found only through byPieces_.
    if (type != nullptr && XMLString::equals(type->getLocalName(), u"simpleType") &&
        type->getParentNode() == schema && type->hasAttribute(u"name")) {
      named_[{targetNamespace, XsdText(type->getAttribute(u"name"))}] = values;
    }
  }
}

std::vector<std::string> XsdPatternIndex::Find(XSSimpleTypeDefinition* type,
                                               const std::vector<std::string>& pieces) const {
  if (pieces.empty()) return {};
  // An inherited pattern facet belongs to the base type that wrote it.
  XSSimpleTypeDefinition* owner = type;
  // Climbs while the base has the same pattern pieces as the current owner. If B's pieces equal
  // those of its base A, owner becomes A and the climb goes on from A.
  for (int depth = 0; depth < kMaxDerivationDepth; ++depth) {
    XSTypeDefinition* base = owner->getBaseType();
    // The climb stops at a missing base, a type that is its own base, a base that is not simple,
    // or after kMaxDerivationDepth steps.
    if (base == nullptr || base == owner || base->getTypeCategory() != XSTypeDefinition::SIMPLE_TYPE)
      break;
    auto* simpleBase = static_cast<XSSimpleTypeDefinition*>(base);
    if (PatternPieces(simpleBase) != pieces) break;
    owner = simpleBase;
  }
  // An anonymous owner has no entry in named_, so it goes straight to the lookup by pieces.
  if (!owner->getAnonymous()) {
    auto named = named_.find({XsdText(owner->getNamespace()), XsdText(owner->getName())});
    if (named != named_.end() && SplitPatterns(named->second) == pieces) return named->second;
  }
  auto found = byPieces_.find(pieces);
  // When more than one written list splits into these pieces, the index cannot tell which one this
  // type used. It then returns nothing, and the caller shows the library's pieces.
  if (found != byPieces_.end() && found->second.size() == 1) return found->second.front();
  return {};
}

std::string XsdText(const XMLCh* text) {
  if (text == nullptr) return "";
  // The length comes from the transcoder, so no terminating zero is relied on.
  TranscodeToStr utf8(text, "UTF-8");
  return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

XsdElement ViewXsdElement(XSElementDeclaration* declaration, long minOccurs, long maxOccurs) {
  XsdElement element;
  element.name = XsdText(declaration->getName());
  element.targetNamespace = XsdText(declaration->getNamespace());
  element.type = declaration->getTypeDefinition();
  // Anonymous types carry a made-up name in the library: they show none.
  if (element.type != nullptr && !element.type->getAnonymous()) {
    element.typeName = XsdText(element.type->getName());
  }
  // The occurrence bounds come from the particle that holds the element; for a top-level
  // declaration they are whatever the caller passes.
  element.minOccurs = minOccurs;
  element.maxOccurs = maxOccurs;
  return element;
}

XsdType ViewXsdType(XSTypeDefinition* type, const std::string& name,
                    const XsdPatternIndex* patterns) {
  XsdType view;
  view.name = name;
  // With no type, only the name is set, and every other field keeps its default.
  if (type == nullptr) return view;
  if (type->getTypeCategory() == XSTypeDefinition::SIMPLE_TYPE) {
    view.modelType = kSimple;
    view.facets = SimpleTypeFacets(static_cast<XSSimpleTypeDefinition*>(type), patterns);
    return view;
  }
  auto* complex = static_cast<XSComplexTypeDefinition*>(type);
  view.isComplex = true;
  switch (complex->getContentType()) {
    case XSComplexTypeDefinition::CONTENTTYPE_EMPTY:
      view.modelType = kEmpty;
      break;
    case XSComplexTypeDefinition::CONTENTTYPE_SIMPLE:
      view.modelType = kSimple;
      // Simple content takes the facets of the complex type's simple type, and the attributes are
      // still collected below.
      if (XSSimpleTypeDefinition* simple = complex->getSimpleType()) {
        view.facets = SimpleTypeFacets(simple, patterns);
      }
      break;
    case XSComplexTypeDefinition::CONTENTTYPE_MIXED:
      view.modelType = kMixedComplex;
      break;
    default:
      view.modelType = kChildren;
      break;
  }
  // This check comes after the switch, so anyType is reported as kAny whatever content kind the
  // library gives it.
  if (IsAnyType(type)) view.modelType = kAny;
  if (XSAttributeUseList* uses = complex->getAttributeUses()) {
    for (XMLSize_t i = 0; i < uses->size(); ++i) {
      view.attributes.push_back(ViewAttribute(uses->elementAt(i)));
    }
  }
  if (XSParticle* particle = complex->getParticle()) {
    // The whole content model is one root particle viewed from depth 0; mixed types keep theirs
    // too.
    view.content.push_back(ViewParticle(particle, 0));
  }
  return view;
}
