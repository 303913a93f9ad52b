/*
 * Resolves template file names to engine paths. ResolveFileName strips the "*" and quote markers.
 * PlacedName picks the globals, web-root or template folder by the first character, and
 * CleanUpPath normalizes the result. MapEngineTemplateName redirects the engine's own template
 * names.
 */
#include "base/file_names.h"

#include <cstring>

#include "base/path_cleanup.h"
#include "base/request_data.h"
#include "base/sandbox_folders.h"
#include "base/settings.h"
#include "base/text_util.h"

namespace {

const char* const kEngineTemplates[] = {
    "ErrorTemplate",       "cart_hook.inc",  "MultiGroupChecker",
    "AuthenticateChecker", "PreParseScript", "PostParseScript",
};

std::string GlobalsFolder() {
  // The sandbox folder text is joined directly to "Globals/", while the engine folder gets a slash
  // first.
  if (const char* sandbox = SandboxFolder()) return std::string(sandbox) + "Globals/";
  return EngineFolder() + "/Globals/";
}

std::string PlacedName(const char* basePath, const char* name, const char* rootFolder) {
  if (*name == '^') return GlobalsFolder() + (name + 1);
  if (*name == '/') {
    const char* web = SandboxWebFolder();
    return std::string(web ? web : rootFolder) + name;
  }
  return TemplateFolder(basePath) + name;
}

}  // namespace

std::string TemplateFolder(const char* basePath) {
  const char* cut = std::strrchr(basePath, '/');
  if (!cut) cut = std::strrchr(basePath, ':');
  // For example, "/site/a/page.html" gives "/site/a/", and "disk:page" gives "disk:".
  return cut ? std::string(basePath, cut + 1) : std::string();
}

std::string ResolveFileName(const char* basePath, const char* name, const char* rootFolder) {
  if (!basePath) basePath = "";
  if (!name) name = "";
  if (!rootFolder) rootFolder = "";
  std::string path;
  if (*name == '*' && PrefNumberValue(PrefNumber::AbsolutePath) > 0) {
    // This path keeps any quotes, since unquoting happens only in the other branch.
    path = name + 1;
  } else {
    if (*name == '*') ++name;
    std::string unquoted = name;
    if (unquoted.size() >= 2 && unquoted.front() == '"' && unquoted.back() == '"') {
      unquoted = unquoted.substr(1, unquoted.size() - 2);
    }
    path = PlacedName(basePath, unquoted.c_str(), rootFolder);
  }
  CleanUpPath(path);
  return path;
}

void MapEngineTemplateName(std::string& path) {
  for (const char* name : kEngineTemplates) {
    // This is a substring match checked in array order: "/x/old_ErrorTemplate.bak" becomes just
    // "ErrorTemplate", a relative name when no sandbox is bound.
    if (!TextFind(path.c_str(), name)) continue;
    // A sandbox's pages run in root mode, yet their engine templates are the
    // sandbox's own: the engine's would show or run outside the sandbox.
    const SandboxEntry* sandbox = BoundSandbox();
    path = std::string(sandbox ? sandbox->folder : "") + name;
    return;
  }
}
