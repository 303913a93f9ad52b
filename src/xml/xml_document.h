// A parsed XML document (libxml2 tree) and the safe parse that makes one.
// The parse reads only the bytes it is given: external entities and external
// DTDs are never loaded, internal entity expansion is capped by the library's
// amplification check, nesting depth and text node sizes keep the library's
// default bounds. A XmlDocument is shared: node references hold it alive.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

#include "xml/xml_messages.h"

class XmlDocument {
 public:
  explicit XmlDocument(xmlDocPtr doc) : doc_(doc) {}
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  xmlDocPtr Doc() const { return doc_; }
  xmlNodePtr Node() const { return reinterpret_cast<xmlNodePtr>(doc_); }

 private:
  xmlDocPtr doc_;  // owned
};

struct XmlParseResult {
  std::shared_ptr<XmlDocument> document;  // null when the parse failed
  XmlMessages errors;                      // errors and fatal errors, in order
};

// Parses `text`; `systemId` names the document in messages and is the base
// for relative references. A document with any error is not returned.
XmlParseResult ParseXml(std::string_view text, const std::string& systemId);

// The same parse, handing the tree to the caller (null on any error); with a
// `dict`, the tree's names are kept in it (stylesheets share their dictionary).
xmlDocPtr ParseXmlTree(std::string_view text, const std::string& systemId, XmlMessages& errors,
                       xmlDictPtr dict = nullptr);
