#include "config/sandbox_access.h"

#include <unistd.h>

#include <cstring>

#include "engine/file_names.h"
#include "engine/output_stream.h"
#include "engine/sandbox_test.h"
#include "engine/text_util.h"
#include "frontend/request_data.h"

namespace {

// The sandbox the current thread works for: bound and not in root mode.
const SandboxEntry* CurrentSandbox() {
  const RequestData* request = CurrentRequest();
  return SandboxTestPasses(request) ? &request->sandbox : nullptr;
}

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

void CleanUpPath(char* path) {
  if (!path) return;
  const char* r = path;
  char* w = path;
  auto skipSlashes = [&r] {
    while (*r == '/') ++r;
  };
  while (*r) {
    char c = *r;
    if (c == '"' || c == '\\') {
      ++r;
    } else if (c == '/') {
      if (w == path || w[-1] != '/') *w++ = '/';
      ++r;
    } else if (c == '.' && r[1] == '.' && r[2] == '/') {
      r += 3;
      skipSlashes();
      // Drop the last written character, then back to just after its "/".
      if (w > path) --w;
      while (w > path && w[-1] != '/') --w;
    } else if (c == '.' && r[1] == '/') {
      r += 2;
      skipSlashes();
    } else {
      *w++ = c;
      ++r;
    }
  }
  *w = '\0';
}

void CleanUpPath(std::string& path) {
  CleanUpPath(path.data());
  path.resize(std::strlen(path.c_str()));
}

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

std::string EngineFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

const char* SandboxFolder() {
  const SandboxEntry* sandbox = CurrentSandbox();
  return sandbox ? sandbox->folder : nullptr;
}

const char* SandboxWebFolder() {
  const SandboxEntry* sandbox = CurrentSandbox();
  return sandbox ? sandbox->pathPrefix : nullptr;
}
