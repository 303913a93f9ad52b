/*
 * Exercises three path helpers. AbsoluteCleanPath joins a relative path to a base and folds ".",
 * ".." and repeated slashes without touching the disk. PathIsWithin tests containment by whole
 * components and exact case. ResolveExistingPart follows links in the part of a path that exists
 * and appends the missing rest. The last test builds real folders and links in a scratch working
 * folder.
 */
#include "base/path_confinement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../support/work_folder.h"

TEST(PathConfinement, AbsoluteCleanPathFollowsComponents) {
  struct Case {
    std::string in;
    const char* out;  // null: refused
  };
  // A ".." above the root stops at "/" rather than failing, so the result may leave the base.
  // Names such as "a." and "..." are ordinary components. An empty path, an embedded NUL or an
  // over-long path is refused.
  const Case cases[] = {
      {"a/b", "/base/a/b"},
      {"/x/./y//z/", "/x/y/z"},
      {"a/../../../etc/passwd", "/etc/passwd"},
      {"/..", "/"},
      {"a./b", "/base/a./b"},
      {"...", "/base/..."},
      {"", nullptr},
      {std::string("a\0/../b", 7), nullptr},
      {std::string(5000, 'a'), nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    bool ok = AbsoluteCleanPath(c.in, "/base", &out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    if (c.out) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST(PathConfinement, WithinComparesWholeComponentsAndCase) {
  EXPECT_TRUE(PathIsWithin("/srv/shop", "/srv/shop/"));
  EXPECT_TRUE(PathIsWithin("/srv/shop/a", "/srv/shop"));
  // "/srv/shopping" shares the text prefix "/srv/shop" but not the component, so it counts as
  // outside.
  EXPECT_FALSE(PathIsWithin("/srv/shopping/a", "/srv/shop/"));
  EXPECT_FALSE(PathIsWithin("/srv/SHOP/a", "/srv/shop/"));
  EXPECT_FALSE(PathIsWithin("/srv", "/srv/shop/"));
  EXPECT_FALSE(PathIsWithin("/srv/shop/a", ""));
  EXPECT_TRUE(PathIsWithin("/anything", "/"));
}

TEST(PathConfinement, ResolvesLinksOfTheExistingPart) {
  WorkFolder work;
  std::string base = std::filesystem::canonical(work.Path());
  std::filesystem::create_directories("inside/sub");
  std::filesystem::create_directories("outside");
  std::filesystem::create_directory_symlink(base + "/outside", "inside/escape");
  std::filesystem::create_symlink(base + "/outside/missing", "inside/dangling");
  std::string out;
  // The existing prefix ".../inside/escape" resolves through its link to ".../outside", and the
  // missing "new/file" is appended unchanged.
  ASSERT_TRUE(ResolveExistingPart(base + "/inside/escape/new/file", &out));
  EXPECT_EQ(out, base + "/outside/new/file");
  ASSERT_TRUE(ResolveExistingPart(base + "/inside/sub/new", &out));
  EXPECT_EQ(out, base + "/inside/sub/new");
  EXPECT_FALSE(ResolveExistingPart(base + "/inside/dangling", &out))
      << "a create through a dangling link would land outside";
  EXPECT_EQ(ComparableFolder(base + "/inside/escape/", "/", true), base + "/outside");
}
