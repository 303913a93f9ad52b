/*
 * Checks how ResolveFileName turns a name written in a template into a path, given the including
 * template's path and a document root. It also checks how MapEngineTemplateName replaces certain
 * engine script paths with bare names. Expected values starting with '@' are expanded against
 * EngineFolder, so the tables do not depend on where the engine is installed.
 */
#include "base/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/scoped_prefs.h"
#include "base/sandbox_folders.h"

namespace {

struct ResolveCase {
  const char* base;
  const char* name;
  const char* expected;  // "@" stands for the engine folder
};

std::string Expand(const char* expected) {
  std::string e = expected;
  // For an empty expected string, e[0] reads the terminating NUL, which is not '@', so the empty
  // string passes unchanged.
  if (e[0] == '@') e = EngineFolder() + e.substr(1);
  return e;
}

}  // namespace

TEST(FileNames, ResolvesNamesWrittenInTemplates) {
  ScopedPrefs prefs;
  // In these cases a leading slash resolves under /docs and '^' under the engine's Globals folder.
  // A '*' prefix and surrounding quotes are stripped, dot segments and doubled slashes collapse,
  // and a colon-separated base keeps its folder. A bare base leaves the name alone, and null
  // inputs give an empty string.
  const ResolveCase cases[] = {
      {"/www/site/page.tpl", "sub/x.tpl", "/www/site/sub/x.tpl"},
      {"/www/site/page.tpl", "/x.tpl", "/docs/x.tpl"},
      {"/www/site/page.tpl", "^header.inc", "@/Globals/header.inc"},
      {"/www/site/page.tpl", "\"two words.tpl\"", "/www/site/two words.tpl"},
      {"/www/site/page.tpl", "*rel.tpl", "/www/site/rel.tpl"},
      {"/www/site/page.tpl", "*\"q.tpl\"", "/www/site/q.tpl"},
      {"/www/site/page.tpl", "../up.tpl", "/www/up.tpl"},
      {"/www/site/page.tpl", "./a//b.tpl", "/www/site/a/b.tpl"},
      {"Disk:folder:page.tpl", "x.tpl", "Disk:folder:x.tpl"},
      {"page.tpl", "x.tpl", "x.tpl"},
      {"", "ErrorTemplate", "ErrorTemplate"},
      {nullptr, nullptr, ""},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(ResolveFileName(c.base, c.name, "/docs"), Expand(c.expected));
  }
}

TEST(FileNames, StarNamesAnAbsolutePathOnlyWhenAllowed) {
  ScopedPrefs prefs;
  // Without AbsolutePath, a star name that starts with a slash still stays under the document
  // root.
  EXPECT_EQ(ResolveFileName("/www/page.tpl", "*/etc/data.db", "/docs"), "/docs/etc/data.db");
  prefs.Set("AbsolutePath", "1");
  // With AbsolutePath set, the path starts at the root of the file system, and its dot segments
  // and doubled slashes are normalised.
  EXPECT_EQ(ResolveFileName("/www/page.tpl", "*/etc/data.db", "/docs"), "/etc/data.db");
  EXPECT_EQ(ResolveFileName("/www/page.tpl", "*/etc//./data.db", "/docs"), "/etc/data.db");
}

TEST(FileNames, EngineTemplatesComeFromTheEngineFolder) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Matching ignores case and a .tpl or .html extension. A file inside an errortemplate folder
  // becomes ErrorTemplate, and other paths stay unchanged.
  const Case cases[] = {
      {"/www/site/PreParseScript", "PreParseScript"},
      {"/www/site/sub/preparsescript.tpl", "PreParseScript"},
      {"/www/errortemplate/cart_hook.inc", "ErrorTemplate"},
      {"/www/cart_hook.inc", "cart_hook.inc"},
      {"/www/MultiGroupChecker", "MultiGroupChecker"},
      {"/www/AuthenticateChecker.html", "AuthenticateChecker"},
      {"/www/PostParseScript", "PostParseScript"},
      {"/www/site/page.tpl", "/www/site/page.tpl"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    MapEngineTemplateName(path);
    EXPECT_EQ(path, c.expected) << c.path;
  }
}
