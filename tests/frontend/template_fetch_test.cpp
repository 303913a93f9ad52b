/*
 * Checks two template helpers. HasInterpretationMarker looks for a HAS_..._TAGS marker ending at
 * the first "_TAGS" in the text. HasValidExtension matches a path's extension against a list of
 * entries, ignoring case.
 */
#include "frontend/template_fetch.h"

#include <gtest/gtest.h>

namespace {

TEST(TemplateFetchTest, InterpretationMarker) {
  struct Case {
    const char* text;
    bool marked;
  } cases[] = {
      {"<!-- HAS_VANTIX_TAGS --> [x]", true},
      {"HAS_KRM_TAGS", true},
      {"text HAS_LUMENTRAIL_TAGS", true},
      {"MY_TAGS then HAS_VANTIX_TAGS", false},  // only the first "_TAGS" counts
      {"has_vantix_tags", false},               // case-sensitive
      {"_TAGS HAS_VANTIX_TAGS", false},         // marker must lie wholly inside the text
      {"VANTIX_TAGS", false},
      {"HAS_VANTIX_TAG", false},
      {"", false},
  };
  // Each case streams its text on failure so the failing input is named; a null pointer must give
  // false rather than crash.
  for (const Case& c : cases) EXPECT_EQ(HasInterpretationMarker(c.text), c.marked) << c.text;
  EXPECT_FALSE(HasInterpretationMarker(nullptr));
}

TEST(TemplateFetchTest, ValidExtensions) {
  // Entries here are separated by spaces, but the cases also use commas, a plus sign and
  // parentheses around entries, and entries without a leading dot.
  const char* defaults = ".tmpl .tpl .html .htm .vtx";
  struct Case {
    const char* path;
    const char* list;
    bool valid;
  } cases[] = {
      {"/site/page.TPL", defaults, true},
      {"/site/page.txt", defaults, false},
      {"/site/page.html", defaults, true},
      {"/site/page.tmpl", "tmpl", true},  // entry without a dot
      {"/site/pagetmpl", "tmpl", false},
      {"/site/a.vtx", ".db,+.vtx", true},
      {"/site/a.vtx", "", false},
      {"/site/a.vtx", " , ", false},
      {"/site/a.htm", "(.htm)", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasValidExtension(c.path, c.list), c.valid) << c.path << " in [" << c.list << "]";
  }
}

}  // namespace
