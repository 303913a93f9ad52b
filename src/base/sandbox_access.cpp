/*
 * Decides whether the current thread may use a path. The path is first resolved against the
 * template when asked. When the request is bound to a sandbox, the path is cleaned, its links
 * resolved and checked against the sandbox's three folders, and that resolved form is what the
 * caller gets to open. A refusal can also be written into the page.
 */
#include "base/sandbox_access.h"

#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/path_confinement.h"
#include "base/request_data.h"
#include "base/sandbox_folders.h"

namespace {

// The clean, link-resolved form of `candidate` when it lies in one of the
// sandbox's folders.
bool ConfinedPath(const SandboxEntry& sandbox, const std::string& candidate, bool followLast,
                  std::string* out) {
  const std::string engine = EngineFolder();
  std::string clean, resolved;
  if (!AbsoluteCleanPath(candidate, engine, &clean)) return false;
  std::size_t cut = clean.rfind('/');
  // With followLast clear, only the parent is resolved and the last component is appended as
  // written, so a link there stays itself: "/a/b/ln" resolves "/a/b" and adds "/ln", and "/ln"
  // gives "/" plus "ln". A trailing "/" resolves the whole path.
  if (!followLast && cut != std::string::npos && cut + 1 < clean.size()) {
    std::string parent = cut == 0 ? "/" : clean.substr(0, cut);
    if (!ResolveExistingPart(parent, &resolved)) return false;
    if (resolved != "/") resolved += '/';
    resolved += clean.substr(cut + 1);
  } else if (!ResolveExistingPart(clean, &resolved)) {
    return false;
  }
  for (const char* folder : {sandbox.pathPrefix, sandbox.folder, sandbox.globalsFolder}) {
    if (PathIsWithin(resolved, ComparableFolder(folder, engine, true))) {
      *out = std::move(resolved);
      return true;
    }
  }
  return false;
}

}  // namespace

void ReportAccessRefusal(const std::string& path) {
  RequestData* request = CurrentRequest();
  if (!request || !request->output) return;
  std::size_t cut = path.find_last_of("/\\");
  // substr(cut) keeps the separator, so "/x/y.txt" is shown as "/y.txt".
  std::string last = cut == std::string::npos ? path : path.substr(cut);
  StreamWrite(request->output, "Vantix Sandbox security does not allow access to: *");
  WriteHtmlEscaped(request->output, last.c_str());
  StreamWrite(request->output, "*");
}

bool ThreadIsConfined() { return BoundSandbox() != nullptr; }

bool AccessiblePath(const char* path, bool relativeToTemplate, bool report, std::string* usable,
                    bool followLast) {
  if (!path) path = "";
  const RequestData* request = CurrentRequest();
  std::string candidate = relativeToTemplate && request
                              ? ResolveFileName(request->sourceFile, path, request->docRootPrefix)
                              : std::string(path);
  const SandboxEntry* sandbox = BoundSandbox();
  std::string confined;
  if (sandbox && !ConfinedPath(*sandbox, candidate, followLast, &confined)) {
    if (report) ReportAccessRefusal(candidate);
    return false;
  }
  // On refusal *usable is left untouched; outside a sandbox it receives the candidate unchanged.
  if (usable) *usable = sandbox ? confined : candidate;
  return true;
}

bool CheckFileAccess(const char* path, bool relativeToTemplate, bool report) {
  return AccessiblePath(path, relativeToTemplate, report, nullptr);
}
