// What the node tags read from and change in a node of a libxml2 tree, with
// the node names and values of the document object model ("#text" for a
// text node, an element's value is its first text child's). CDATA sections
// count as text. Callers hold the document alive while they use a node.
#pragma once

#include <libxml/tree.h>

#include <string>

// The DOM node name: an element's or attribute's qualified name, "#text",
// "#cdata-section", "#comment", "#document" and so on.
std::string XmlNodeName(const xmlNode* node);

bool IsXmlTextNode(const xmlNode* node);

// An element's first text child's text, a text or attribute node's text;
// empty for other nodes.
std::string XmlNodeValue(const xmlNode* node);

// True when the node has a first child that is not text or is followed by
// another node.
bool IsXmlContainer(const xmlNode* node);

// The node and everything below it as XML text (UTF-8, no indentation, no
// XML declaration).
std::string SerializeXmlNode(xmlNode* node);

enum class XmlSetResult { kSet, kNoTextChild, kReadOnly };

// Sets the value that XmlNodeValue reads. An element without a text child
// is left alone; nodes that carry no value (documents, comments, document
// types, entities) are read-only.
XmlSetResult SetXmlNodeValue(xmlNode* node, const std::string& value);

// Sets or adds an attribute of an element; false for other nodes or a
// name that is not an XML name.
bool SetXmlAttribute(xmlNode* node, const std::string& name, const std::string& value);

// Appends a new element `name` (with a text child when `value` is not
// empty) as the last child of an element, or as the root of a document that
// has none. Returns null when that is not possible.
xmlNode* AppendXmlElement(xmlNode* parent, const std::string& name, const std::string& value);
