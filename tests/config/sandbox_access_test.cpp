/*
 * Checks how CleanUpPath rewrites paths, and that with no sandbox bound every file access is
 * allowed and both sandbox folders are null.
 */
#include "config/sandbox_access.h"

#include <gtest/gtest.h>

#include <string>

TEST(SandboxAccess, PathCleanUp) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Dot segments and .. with a parent are removed, repeated slashes collapse, and quotes and
  // backslashes are dropped. A leading .. or / is stripped, but a trailing .. stays.
  const Case cases[] = {
      {"a/b/../c", "a/c"},
      {"a/./b", "a/b"},
      {"a./b", "ab"},
      {"a//b///c", "a/b/c"},
      {"/x/\"quoted\"\\name", "/x/quotedname"},
      {"a/b/..//c", "a/c"},
      {"../x", "x"},
      {"/a/../../etc/passwd", "etc/passwd"},
      {"a/b/..", "a/b/.."},
      {"a/.hidden/../b", "a/b"},
      {"file.tpl", "file.tpl"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.in;
    CleanUpPath(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
  // A null char pointer must be accepted without a crash.
  CleanUpPath(static_cast<char*>(nullptr));
}

TEST(SandboxAccess, OutsideSandboxEverythingIsAllowed) {
  EXPECT_TRUE(CheckFileAccess("/etc/passwd", false, true));
  EXPECT_TRUE(CheckFileAccess("../x", true, false));
  EXPECT_EQ(SandboxFolder(), nullptr);
  EXPECT_EQ(SandboxWebFolder(), nullptr);
}
