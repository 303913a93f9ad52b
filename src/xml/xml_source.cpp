/*
 * Keeps the thread's innermost XmlSourceScope in a thread-local pointer chained through outer_,
 * and the URL fetcher in one atomic shared by all threads. Load refuses when there is no scope or
 * when the scope's loader is empty.
 */
#include "xml/xml_source.h"

#include <atomic>

namespace {
thread_local XmlSourceScope* tScope = nullptr;
std::atomic<XmlUrlFetcher> gUrlFetcher{nullptr};
}  // namespace

void SetXmlUrlFetcher(XmlUrlFetcher fetcher) { gUrlFetcher.store(fetcher); }

XmlUrlFetcher GetXmlUrlFetcher() { return gUrlFetcher.load(); }

XmlSourceScope::XmlSourceScope(const XmlSourceLoader& loader) : loader_(loader), outer_(tScope) {
  tScope = this;
}

XmlSourceScope::~XmlSourceScope() { tScope = outer_; }

bool XmlSourceScope::Load(const std::string& uri, std::string& bytes, std::string& error) {
  if (tScope == nullptr || !tScope->loader_) {
    error = "Reading other documents is not allowed here: " + uri;
    return false;
  }
  return tScope->loader_(uri, bytes, error);
}
