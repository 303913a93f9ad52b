#include "base/sandbox_access.h"

#include <cstring>

#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/path_cleanup.h"
#include "base/request_data.h"
#include "base/sandbox_folders.h"
#include "base/text_util.h"

namespace {

// True when `prefix` is not empty and begins `text` (ignoring case); an empty
// folder of a damaged entry must not match every path.
bool Within(const std::string& text, const char* prefix) {
  return *prefix && TextBeginsWith(text.c_str(), prefix);
}

// True when a relative path steps above the folder it starts from, which the
// clean-up would hide ("../x" cleans to "x").
bool ClimbsAboveStart(const char* path) {
  if (*path == '/') return false;
  int depth = 0;
  for (const char* p = path; *p;) {
    const char* end = std::strchr(p, '/');
    std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (length == 2 && p[0] == '.' && p[1] == '.') {
      if (--depth < 0) return true;
    } else if (length > 0 && !(length == 1 && p[0] == '.')) {
      ++depth;
    }
    p += length;
    if (*p) ++p;
  }
  return false;
}

void ReportRefusal(const std::string& candidate) {
  RequestData* request = CurrentRequest();
  if (!request->output) return;
  std::size_t cut = candidate.find_last_of('/');
  std::string last = cut == std::string::npos ? candidate : candidate.substr(cut);
  StreamWrite(request->output, "Vantix Sandbox security does not allow access to: *");
  StreamWrite(request->output, last + "*");
}

}  // namespace

bool CheckFileAccess(const char* path, bool relativeToTemplate, bool report) {
  const SandboxEntry* sandbox = CurrentSandbox();
  if (!sandbox) return true;
  if (!path) path = "";
  const RequestData* request = CurrentRequest();
  std::string candidate = path;
  if (relativeToTemplate) {
    candidate = ResolveFileName(request->sourceFile, path, request->docRootPrefix);
  } else {
    CleanUpPath(candidate);
  }
  // The engine-relative form is cleaned too, so that "x/../" steps cannot
  // lead out of a folder that only its prefix names.
  std::string engine = EngineFolder();
  std::string inEngine =
      TextBeginsWith(candidate.c_str(), engine.c_str()) ? candidate : engine + "/" + candidate;
  CleanUpPath(inEngine);
  bool allowed = !(!relativeToTemplate && ClimbsAboveStart(path)) &&
                 (Within(candidate, sandbox->pathPrefix) || Within(inEngine, sandbox->folder) ||
                  Within(inEngine, sandbox->globalsFolder) || Within(candidate, sandbox->folder));
  if (!allowed && report) ReportRefusal(candidate);
  return allowed;
}
