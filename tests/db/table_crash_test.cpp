#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

#include "../support/db_test_folder.h"
#include "base/result_codes.h"
#include "db/table.h"

class TableCrashSlow : public DBTestFolder {
 protected:
  static std::string PadFor(int64_t n) { return std::string(40 + n % 50, 'a' + n % 26); }

  // Child: appends numbered records and commits, reporting each committed
  // record count on `report`, until it is killed.
  [[noreturn]] void CommitForever(int report) {
    FileTable t;
    if (t.Load(PathOf("t.db").c_str()) != kDBOk) ::_exit(2);
    for (;;) {
      for (int i = 0; i < 7; ++i) {
        int64_t n = t.NumRecords();
        std::string number = std::to_string(n), pad = PadFor(n);
        const char* values[] = {number.c_str(), pad.c_str()};
        t.AppendRecord(values);
      }
      if (t.Commit() != kDBOk) ::_exit(3);
      int64_t committed = t.NumRecords();
      if (::write(report, &committed, sizeof committed) != sizeof committed) ::_exit(4);
    }
  }

  // Highest count the child reported before it died.
  static int64_t LastReported(int report) {
    int64_t last = 0, value = 0;
    while (::read(report, &value, sizeof value) == sizeof value) last = value;
    return last;
  }

  // The table loads and holds records 0..n-1 in order, n >= committed.
  void ExpectIntact(int64_t committed, int round) {
    FileTable t;
    ASSERT_EQ(t.Load(PathOf("t.db").c_str()), kDBOk) << "round " << round;
    ASSERT_GE(t.NumRecords(), committed) << "round " << round;
    for (int64_t r = 0; r < t.NumRecords(); ++r) {
      ASSERT_EQ(t.GetCellLong(r, 0), r) << "round " << round;
      ASSERT_EQ(t.GetCell(r, 1), PadFor(r)) << "round " << round;
    }
    t.Unload(Table::kUnloadDiscard);
  }
};

TEST_F(TableCrashSlow, KilledCommitsLoseNothing) {
  WriteFile("t.db", "n\tpad\r");
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> delayMicros(0, 4000);
  int64_t committed = 0;
  for (int round = 0; round < 300; ++round) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      CommitForever(pipeFds[1]);
    }
    ::close(pipeFds[1]);
    // Each round waits for one commit, so the table keeps growing however
    // slow the disk is, then kills the writer at a random later moment.
    int64_t first = 0;
    if (::read(pipeFds[0], &first, sizeof first) == sizeof first)
      committed = std::max(committed, first);
    ::usleep(static_cast<useconds_t>(delayMicros(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child failed with " << WEXITSTATUS(status);
    committed = std::max(committed, LastReported(pipeFds[0]));
    ::close(pipeFds[0]);
    ExpectIntact(committed, round);
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(committed, 300 * 7);
}
