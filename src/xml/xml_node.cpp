/*
 * Reads and edits libxml2 nodes in DOM terms. An element's value is the text of its first text or
 * CDATA child, and an attribute's value is its whole text. SetXmlNodeValue writes to the same
 * place that XmlNodeValue reads. AppendXmlElement and SetXmlAttribute check names with
 * xmlValidateName before they change the tree.
 */
#include "xml/xml_node.h"

#include <libxml/parser.h>

#include <memory>

namespace {

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
const xmlChar* XmlChars(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

// An element bound to prefix "x" and named "item" gives "x:item"; without a prefix the result is
// just the local name.
std::string QualifiedName(const xmlNode* node) {
  std::string name;
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    name = Chars(node->ns->prefix);
    name += ':';
  }
  if (node->name != nullptr) name += Chars(node->name);
  return name;
}

xmlNode* FirstTextChild(const xmlNode* element) {
  for (xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (IsXmlTextNode(child)) return child;
  }
  return nullptr;
}

std::string TakeXmlText(xmlChar* text) {
  // The libxml2 string is freed when `owned` goes out of scope, which happens after the returned
  // std::string has copied it. A null input gives "".
  std::unique_ptr<xmlChar, decltype(xmlFree)> owned(text, xmlFree);
  return text ? Chars(text) : "";
}

}  // namespace

bool IsXmlTextNode(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

std::string XmlNodeName(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      return QualifiedName(node);
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return "#document";
    case XML_DOCUMENT_FRAG_NODE:
      return "#document-fragment";
    default:
      return node->name ? Chars(node->name) : "";
  }
}

std::string XmlNodeValue(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      // Only the first text child counts: for <a>x<b/>y</a> the value is "x".
      if (xmlNode* text = FirstTextChild(node)) return text->content ? Chars(text->content) : "";
      return "";
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      return node->content ? Chars(node->content) : "";
    case XML_ATTRIBUTE_NODE:
      // xmlNodeGetContent returns a newly allocated copy of the attribute's text, which
      // TakeXmlText frees.
      return TakeXmlText(xmlNodeGetContent(node));
    default:
      return "";
  }
}

bool IsXmlContainer(const xmlNode* node) {
  if (node->type == XML_ATTRIBUTE_NODE) return false;
  const xmlNode* first = node->children;
  // <a>x</a> and <a/> are not containers; <a><b/></a> and <a>x<b/></a> are.
  return first != nullptr && (!IsXmlTextNode(first) || first->next != nullptr);
}

std::string SerializeXmlNode(xmlNode* node) {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) return "";
  // A document is dumped child by child, so no XML declaration is written. Level 0 and format 0
  // add no indentation.
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
      xmlNodeDump(buffer.get(), node->doc, child, 0, 0);
    }
  } else {
    xmlNodeDump(buffer.get(), node->doc, node, 0, 0);
  }
  // The length comes from the buffer, not from a terminating zero.
  return std::string(Chars(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

XmlSetResult SetXmlNodeValue(xmlNode* node, const std::string& value) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      if (xmlNode* text = FirstTextChild(node)) {
        // Any other text children of the element keep their text.
        xmlNodeSetContentLen(text, XmlChars(value), static_cast<int>(value.size()));
        return XmlSetResult::kSet;
      }
      return XmlSetResult::kNoTextChild;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      xmlNodeSetContentLen(node, XmlChars(value), static_cast<int>(value.size()));
      return XmlSetResult::kSet;
    case XML_ATTRIBUTE_NODE: {
      // Replaces the attribute's children with one text node, escaping nothing.
      xmlNodeSetContent(node, nullptr);
      xmlNode* text = xmlNewDocTextLen(node->doc, XmlChars(value), static_cast<int>(value.size()));
      if (text != nullptr) xmlAddChild(node, text);
      return XmlSetResult::kSet;
    }
    default:
      return XmlSetResult::kReadOnly;
  }
}

bool SetXmlAttribute(xmlNode* node, const std::string& name, const std::string& value) {
  // With a space argument of 0, xmlValidateName rejects names that have leading or trailing
  // blanks. A result of 0 means the name is valid.
  if (node->type != XML_ELEMENT_NODE || xmlValidateName(XmlChars(name), 0) != 0) return false;
  // xmlSetProp replaces an existing attribute of that name or adds a new one, and returns null
  // when it fails.
  return xmlSetProp(node, XmlChars(name), XmlChars(value)) != nullptr;
}

xmlNode* AppendXmlElement(xmlNode* parent, const std::string& name, const std::string& value) {
  if (xmlValidateName(XmlChars(name), 0) != 0) return nullptr;
  bool toDocument = parent->type == XML_DOCUMENT_NODE;
  if (!toDocument && parent->type != XML_ELEMENT_NODE) return nullptr;
  // A document node's doc field points to the document itself, so parent->doc works for both kinds
  // of parent. A document that already has a root gets no second one.
  if (toDocument && xmlDocGetRootElement(parent->doc) != nullptr) return nullptr;
  // The new element is created without a namespace.
  xmlNode* element = xmlNewDocNode(parent->doc, nullptr, XmlChars(name), nullptr);
  if (element == nullptr) return nullptr;
  if (!value.empty()) {
    xmlNode* text = xmlNewDocTextLen(parent->doc, XmlChars(value), static_cast<int>(value.size()));
    if (text != nullptr) xmlAddChild(element, text);
  }
  if (toDocument) {
    xmlDocSetRootElement(parent->doc, element);
  } else {
    xmlAddChild(parent, element);
  }
  return element;
}
