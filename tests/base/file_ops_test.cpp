/*
 * Relies on WorkFolder for an empty current folder, since every path is relative and the tests
 * count that folder's entries. The tests cover AtomicFile's write-then-commit replacement and the
 * refusal of CopyRegularFile and MoveRegularFile to act on the same file under two names. They
 * also cover tree copy and delete that keep symbolic links as links, nested folder creation, and
 * appending with a given mode.
 */
#include "base/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../support/work_folder.h"

namespace fs = std::filesystem;

TEST(FileOps, AtomicFileReplacesOnlyOnCommit) {
  WorkFolder work;
  WorkFolder::Write("t.txt", "old");
  {
    AtomicFile f;
    ASSERT_TRUE(f.Open("t.txt", 0640));
    f.Write("new", 3);
    EXPECT_EQ(WorkFolder::Read("t.txt"), "old") << "unchanged until committed";
  }
  EXPECT_EQ(WorkFolder::Read("t.txt"), "old") << "an abandoned write leaves the old file";
  AtomicFile f;
  ASSERT_TRUE(f.Open("t.txt", 0640));
  f.Write("new", 3);
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(WorkFolder::Read("t.txt"), "new");
  struct stat st;
  ASSERT_EQ(stat("t.txt", &st), 0);
  // The mode given to Open is the mode of the committed file.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
      << "no temporary file is left";
  AtomicFile missing;
  // Open fails at once when the target folder does not exist.
  EXPECT_FALSE(missing.Open("no/such/folder/x", 0640));
}

TEST(FileOps, CopyAndMoveRefuseTheSameFile) {
  WorkFolder work;
  WorkFolder::Write("a", "data");
  // The hard link makes b the same file as a under another name, so the refusal must compare the
  // files themselves, not their paths.
  fs::create_hard_link("a", "b");
  EXPECT_FALSE(CopyRegularFile("a", "a"));
  EXPECT_FALSE(CopyRegularFile("a", "b"));
  // ./a is only another spelling of a.
  EXPECT_FALSE(MoveRegularFile("a", "./a"));
  EXPECT_EQ(WorkFolder::Read("a"), "data");
  ASSERT_TRUE(CopyRegularFile("a", "c"));
  EXPECT_EQ(WorkFolder::Read("c"), "data");
  ASSERT_TRUE(MoveRegularFile("c", "d"));
  EXPECT_FALSE(fs::exists("c"));
  EXPECT_FALSE(CopyRegularFile(".", "e")) << "a folder is not a regular file";
  // A failed move leaves the source in place.
  EXPECT_FALSE(MoveRegularFile("a", "no/such/d"));
  EXPECT_TRUE(fs::exists("a"));
}

TEST(FileOps, FolderTreesAreCopiedAndDeletedWithoutFollowingLinks) {
  WorkFolder work;
  fs::create_directories("src/sub");
  fs::create_directories("keep");
  WorkFolder::Write("src/sub/f", "x");
  WorkFolder::Write("keep/precious", "y");
  // The link leads from src/sub back to keep, outside the tree being copied and deleted.
  fs::create_directory_symlink("../../keep", "src/sub/link");
  ASSERT_TRUE(CopyFolderTree("src", "copy"));
  EXPECT_EQ(WorkFolder::Read("copy/sub/f"), "x");
  EXPECT_TRUE(fs::is_symlink("copy/sub/link"));
  ASSERT_TRUE(CopyFolderTree("src", "copy")) << "an existing folder receives the source";
  EXPECT_TRUE(fs::exists("copy/src/sub/f"));
  EXPECT_FALSE(CopyFolderTree("src", "src/sub")) << "never into itself";
  ASSERT_TRUE(DeleteTree("src"));
  EXPECT_FALSE(fs::exists("src"));
  EXPECT_EQ(WorkFolder::Read("keep/precious"), "y") << "the link was removed, not followed";
  EXPECT_FALSE(DeleteTree("missing"));
  // A trailing slash is accepted, and every missing level is created.
  ASSERT_TRUE(CreateFolders("n/e/s/t/", 0775));
  EXPECT_TRUE(fs::is_directory("n/e/s/t"));
}

TEST(FileOps, AppendWritesTheWholeContent) {
  WorkFolder work;
  ASSERT_TRUE(AppendToFileAtOnce("log", "ab", 2, 0600, false));
  // The second call's mode wins: the file ends at 0640 though it was created with 0600.
  ASSERT_TRUE(AppendToFileAtOnce("log", "cd", 2, 0640, true));
  EXPECT_EQ(WorkFolder::Read("log"), "abcd");
  struct stat st;
  ASSERT_EQ(stat("log", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
