#include "xml/xml_store.h"

#include "base/text_util.h"

namespace {
constexpr size_t kMaxNameLength = 63;
}

bool CXmlStore::NameLess::operator()(const std::string& a, const std::string& b) const {
  return TextCompare(a.c_str(), b.c_str()) < 0;
}

std::string CXmlStore::Key(const std::string& name) { return name.substr(0, kMaxNameLength); }

void CXmlStore::StoreNode(const std::string& name, XmlNodeEntry entry) {
  nodes_.insert_or_assign(Key(name), std::move(entry));
}

void CXmlStore::StoreStylesheet(const std::string& name,
                                std::shared_ptr<CXsltStylesheet> stylesheet) {
  styles_.insert_or_assign(Key(name), std::move(stylesheet));
}

const XmlNodeEntry* CXmlStore::FindNode(const std::string& name) const {
  auto found = nodes_.find(Key(name));
  return found == nodes_.end() ? nullptr : &found->second;
}

std::shared_ptr<CXsltStylesheet> CXmlStore::FindStylesheet(const std::string& name) const {
  auto found = styles_.find(Key(name));
  return found == styles_.end() ? nullptr : found->second;
}
