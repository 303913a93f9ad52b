/*
 * Tests commits made with safe write. The new content is written under a free "-tmp" name beside
 * the table, and an original left under the "-oRiGiNaL-" name is restored at load. Symbolic links
 * stay in place and the file mode is set, while without safe write the table is rewritten in
 * place. The full-disk cases run in a forked child with a 4 KB file size limit, and the parent
 * then checks that the old file is untouched.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "../support/db_test_folder.h"
#include "base/result_codes.h"
#include "db/table.h"

class SafeWrite : public DBTestFolder {
 protected:
  // Loads t.db, changes its first value to `value` and commits.
  int ChangeAndCommit(const char* value) {
    FileTable t;
    // -100 marks a load failure, apart from whatever Commit returns.
    if (t.Load(PathOf("t.db").c_str()) != kDBOk) return -100;
    t.SetCell(0, 0, value);
    int rc = t.Commit();
    t.Unload(Table::kUnloadDiscard);
    return rc;
  }

  // Runs `check` in a child process whose writes past 4 KB of any file fail
  // as on a full disk; true when it returned true.
  template <class Check>
  static bool InChildWithFileSizeLimit(Check check) {
    // Forked so that the size limit and the ignored signal affect the child alone.
    pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // child > 0 rules out a failed fork, and a child killed by a signal counts as failure.
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(SafeWrite, TemporaryNameSkipsExistingOnes) {
  WriteFile("t.db", "a\r1\r");
  // With -tmp and -tmp1 taken, the commit must write under -tmp2 and leave the other two alone.
  WriteFile("t.db-tmp", "keep");
  WriteFile("t.db-tmp1", "keep");
  ASSERT_EQ(ChangeAndCommit("2"), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "a\r2\r");
  EXPECT_EQ(ReadFile("t.db-tmp"), "keep");
  EXPECT_EQ(ReadFile("t.db-tmp1"), "keep");
  EXPECT_FALSE(Exists("t.db-tmp2"));
  EXPECT_FALSE(Exists("t.db-oRiGiNaL-"));
}

TEST_F(SafeWrite, AllTemporaryNamesTakenReusesTheFirst) {
  WriteFile("t.db", "a\r1\r");
  WriteFile("t.db-tmp", "stale");
  // With -tmp through -tmp9 all present, the commit overwrites -tmp, the first name, and -tmp is
  // gone afterwards.
  for (int i = 1; i <= 9; ++i) WriteFile("t.db-tmp" + std::to_string(i), "keep");
  ASSERT_EQ(ChangeAndCommit("2"), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "a\r2\r");
  EXPECT_FALSE(Exists("t.db-tmp"));
  EXPECT_EQ(ReadFile("t.db-tmp9"), "keep");
}

TEST_F(SafeWrite, StrandedOriginalIsRecoveredAtLoad) {
  WriteFile("t.db-oRiGiNaL-", "a\r1\r");
  WriteFile("t.db-tmp", "a\r2\r");  // the new content, never renamed into place
  FileTable t;
  ASSERT_EQ(t.Load(PathOf("t.db").c_str()), kDBOk);
  EXPECT_STREQ(t.GetCell(0, 0), "1");
  EXPECT_FALSE(Exists("t.db-oRiGiNaL-"));
  // The original is renamed back to t.db, and the -tmp content is never used.
  EXPECT_EQ(ReadFile("t.db"), "a\r1\r");
}

TEST_F(SafeWrite, LeftoverOriginalBesideTheTableIsIgnored) {
  WriteFile("t.db", "a\r2\r");
  // An original beside an existing table is not restored, and the next commit removes it.
  WriteFile("t.db-oRiGiNaL-", "a\r1\r");
  FileTable t;
  ASSERT_EQ(t.Load(PathOf("t.db").c_str()), kDBOk);
  EXPECT_STREQ(t.GetCell(0, 0), "2");
  t.SetCell(0, 0, "3");
  ASSERT_EQ(t.Commit(), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "a\r3\r");
  EXPECT_FALSE(Exists("t.db-oRiGiNaL-"));
}

TEST_F(SafeWrite, TableFileIsNeverMissing) {
  WriteFile("t.db", "a\r1\r");
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  // Polls throughout 50 commits, so any moment with no t.db is counted.
  std::thread watcher([&] {
    while (!done) {
      if (!Exists("t.db")) ++missing;
    }
  });
  for (int i = 0; i < 50; ++i) ASSERT_EQ(ChangeAndCommit(i % 2 ? "x" : "y"), kDBOk);
  done = true;
  watcher.join();
  EXPECT_EQ(missing, 0);
}

TEST_F(SafeWrite, SymbolicLinkKeepsPointingAtTheNewFile) {
  ::mkdir(PathOf("real").c_str(), 0700);
  WriteFile("real/t.db", "a\r1\r");
  // The commit reaches the table through a link, so the link must remain and its target must take
  // the new content.
  ASSERT_EQ(::symlink("real/t.db", PathOf("t.db").c_str()), 0);
  ASSERT_EQ(ChangeAndCommit("2"), kDBOk);
  struct stat st;
  ASSERT_EQ(::lstat(PathOf("t.db").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile("real/t.db"), "a\r2\r");
  EXPECT_FALSE(Exists("t.db-tmp"));
  EXPECT_FALSE(Exists("real/t.db-oRiGiNaL-"));
}

TEST_F(SafeWrite, ModeAndInPlaceWrite) {
  struct {
    bool safe;
    bool sameInode;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    UseSettings(false, c.safe);
    WriteFile("t.db", "a\r1\r");
    ::chmod(PathOf("t.db").c_str(), 0644);
    struct stat before, after;
    ::stat(PathOf("t.db").c_str(), &before);
    ASSERT_EQ(ChangeAndCommit("2"), kDBOk);
    ::stat(PathOf("t.db").c_str(), &after);
    EXPECT_EQ(after.st_mode & 0777, 0660u);
    EXPECT_EQ(before.st_ino == after.st_ino, c.sameInode);
    EXPECT_EQ(ReadFile("t.db"), "a\r2\r");
  }
}

TEST_F(SafeWrite, FullDiskLeavesTheOldFile) {
  // The new content is over 4 KB, so the child cannot write it. Commit must return kDBBadFormat
  // and leave the table marked modified.
  std::string old = "a\r" + std::string(20000, 'x') + "\r";
  WriteFile("t.db", old);
  EXPECT_TRUE(InChildWithFileSizeLimit([this] {
    FileTable t;
    t.Load(PathOf("t.db").c_str());
    t.SetCell(0, 0, std::string(20001, 'y').c_str());
    bool failed = t.Commit() == kDBBadFormat && t.IsModified();
    t.Unload(Table::kUnloadDiscard);
    return failed;
  }));
  // The old content is intact and neither the temporary nor the original name is left behind.
  EXPECT_EQ(ReadFile("t.db"), old);
  EXPECT_FALSE(Exists("t.db-tmp"));
  EXPECT_FALSE(Exists("t.db-oRiGiNaL-"));
}

TEST_F(SafeWrite, MergeFileThatCannotBeRewrittenTakesNoAppend) {
  // Auto-commit on, so an append has to rewrite the whole merge-format file.
  UseSettings(true, true);
  const std::string merge = "a,b\r\"1\",\"2\"\r";
  WriteFile("t.db", merge);
  EXPECT_TRUE(InChildWithFileSizeLimit([this] {
    FileTable t;
    t.Load(PathOf("t.db").c_str());
    // The changed value makes the rewrite exceed the limit, so the append is refused and the table
    // is still in merge format.
    t.SetCell(0, 0, std::string(20000, 'y').c_str());  // the rewrite exceeds the limit
    const char* values[] = {"3", "4"};
    bool refused = t.AppendRecord(values) == kDBBadFormat && t.IsMergeFormat();
    t.Unload(Table::kUnloadDiscard);
    return refused;
  }));
  // The file keeps its original bytes, with no appended record.
  EXPECT_EQ(ReadFile("t.db"), merge);
}
