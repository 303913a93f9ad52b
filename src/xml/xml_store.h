// The page's named XML objects: parsed documents, node references and
// compiled stylesheets. Names are matched ignoring ASCII case and keep at
// most 63 characters. A reference shares its document, so it stays valid
// when the document's entry is replaced. Belongs to one page's thread.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>

#include "xml/xml_document.h"
#include "xml/xslt.h"

struct XmlNodeEntry {
  std::shared_ptr<XmlDocument> document;  // keeps `node` alive
  xmlNode* node = nullptr;                 // the document node or a node in it
};

class XmlStore {
 public:
  // Stores under `name`, replacing an entry of that name.
  void StoreNode(const std::string& name, XmlNodeEntry entry);
  void StoreStylesheet(const std::string& name, std::shared_ptr<XsltStylesheet> stylesheet);

  // Null when nothing is stored under `name`.
  const XmlNodeEntry* FindNode(const std::string& name) const;
  std::shared_ptr<XsltStylesheet> FindStylesheet(const std::string& name) const;

 private:
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  static std::string Key(const std::string& name);

  std::map<std::string, XmlNodeEntry, NameLess> nodes_;  // documents, references
  std::map<std::string, std::shared_ptr<XsltStylesheet>, NameLess> styles_;  // stylesheets
};
