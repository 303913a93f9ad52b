// How documents named inside other documents are read. A stylesheet's
// xsl:import, xsl:include and document() never reach the file system or the
// network directly: they go through the loader of the thread's innermost
// XmlSourceScope, which applies the caller's access rules (sandbox check,
// fetch time-out and size cap). Without a scope every such read is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Reads the document `uri` names into `bytes`; on refusal or failure returns
// false with a message in `error`.
using XmlSourceLoader =
    std::function<bool(const std::string& uri, std::string& bytes, std::string& error)>;

// Fetches an http or https URL (one request, with a time-out and a size
// cap). Start-up installs one when the network client is there; without it
// URL sources are refused.
// Most bytes read for one source, from a file or a URL.
constexpr std::size_t kMaxXmlSourceBytes = 64 << 20;

using XmlUrlFetcher = bool (*)(const std::string& url, std::string& bytes, std::string& error);
void SetXmlUrlFetcher(XmlUrlFetcher fetcher);
XmlUrlFetcher GetXmlUrlFetcher();

class XmlSourceScope {
 public:
  // `loader` must outlive the scope.
  explicit XmlSourceScope(const XmlSourceLoader& loader);
  ~XmlSourceScope();
  XmlSourceScope(const XmlSourceScope&) = delete;
  XmlSourceScope& operator=(const XmlSourceScope&) = delete;

  // Reads through the innermost scope of this thread.
  static bool Load(const std::string& uri, std::string& bytes, std::string& error);

 private:
  const XmlSourceLoader& loader_;  // the caller's rules
  XmlSourceScope* outer_;         // the scope this one hides
};
