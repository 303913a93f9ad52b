/*
 * Both maps are keyed by names cut to 63 characters and ordered by TextCompare. Names that differ
 * only in case, or only after the 63rd character, therefore share one entry.
 */
#include "xml/xml_store.h"

#include "base/text_util.h"

namespace {
constexpr size_t kMaxNameLength = 63;
}

bool XmlStore::NameLess::operator()(const std::string& a, const std::string& b) const {
  return TextCompare(a.c_str(), b.c_str()) < 0;
}

std::string XmlStore::Key(const std::string& name) { return name.substr(0, kMaxNameLength); }

void XmlStore::StoreNode(const std::string& name, XmlNodeEntry entry) {
  // insert_or_assign overwrites in place, so a pointer from FindNode stays valid but then sees the
  // new entry.
  nodes_.insert_or_assign(Key(name), std::move(entry));
}

void XmlStore::StoreStylesheet(const std::string& name,
                                std::shared_ptr<XsltStylesheet> stylesheet) {
  styles_.insert_or_assign(Key(name), std::move(stylesheet));
}

const XmlNodeEntry* XmlStore::FindNode(const std::string& name) const {
  auto found = nodes_.find(Key(name));
  return found == nodes_.end() ? nullptr : &found->second;
}

std::shared_ptr<XsltStylesheet> XmlStore::FindStylesheet(const std::string& name) const {
  auto found = styles_.find(Key(name));
  return found == styles_.end() ? nullptr : found->second;
}
