/*
 * Exercises FileTable edits and what Commit, AddFields and DeleteFields put on disk. Each fixture
 * test loads fixed bytes through the TableEdit fixture, then reads t.db back. Appends wait for
 * Commit unless auto-commit is on or the append is the thousandth. AddFields and DeleteFields
 * rewrite the file straight away, and so does the first append to a merge-format file.
 * Free-standing tests cover Sanitize and an edit of a read-only file run in a forked child.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../support/db_test_folder.h"
#include "base/result_codes.h"
#include "db/table.h"

class TableEdit : public DBTestFolder {
 protected:
  // Loads `bytes` as t.db into table_.
  void LoadTable(const std::string& bytes) {
    WriteFile("t.db", bytes);
    // A failed load is a fatal failure, but it only returns from this helper, so the caller's
    // later checks still run.
    ASSERT_EQ(table_.Load(PathOf("t.db").c_str()), kDBOk);
  }
  void TearDown() override {
    table_.Unload(Table::kUnloadDiscard);
    DBTestFolder::TearDown();
  }

  FileTable table_;  // the table under test
};

// Sanitize rewrites in place: a CR LF pair, a lone LF and a lone CR each become one 0x0b byte, and
// a tab becomes 0x1d. So "\r\r\n\n" gives three 0x0b bytes (lone CR, CR LF, lone LF), and the text
// can only shrink.
TEST(TableSanitize, LineEndsAndTabsBecomeControlBytes) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb\tc\nd",
       "a\x0b"
       "b\x1d"
       "c\x0b"
       "d"},
      {"\r\r\n\n", "\x0b\x0b\x0b"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string v = c.in;
    // v keeps its old size, and EXPECT_STREQ reads only up to the terminating NUL of the shortened
    // text.
    Table::Sanitize(v.data());
    EXPECT_STREQ(v.c_str(), c.out);
  }
}

TEST_F(TableEdit, UnchangedValuesKeepTheirBytes) {
  LoadTable("a\tb\r1\t2\r");
  // Setting a cell to the value it already holds keeps IsModified false, and the file keeps its
  // exact bytes after Commit.
  ASSERT_EQ(table_.SetCell(0, 0, "1"), 0);
  ASSERT_EQ(table_.Commit(), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "a\tb\r1\t2\r");
  EXPECT_FALSE(table_.IsModified());
}

// A CR LF file stays CR LF, and every other file is written with lone CR ends, so "a\n1\n" comes
// back as "a\rx\r".
TEST_F(TableEdit, LineEndStyleOnCommit) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\n1\r\n", "a\r\nx\r\n"},
      {"a\n1\n", "a\rx\r"},
      {"a\r1\r", "a\rx\r"},
      {"a\r1", "a\rx\r"},  // the unterminated last line comes back terminated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    LoadTable(c.in);
    table_.SetCell(0, 0, "x");
    ASSERT_EQ(table_.Commit(), kDBOk);
    EXPECT_EQ(ReadFile("t.db"), c.out);
    // The table is unloaded so the next case can reload t.db into the same fixture table.
    table_.Unload(Table::kUnloadDiscard);
  }
}

// Loading repairs ragged lines and marks the table modified. The one-value line gets two empty
// values, and the four-value line folds its extra value into the last field with a space, giving
// "3 4".
TEST_F(TableEdit, RaggedLinesAreWrittenRegular) {
  LoadTable("a\tb\tc\rx\r1\t2\t3\t4\r");
  ASSERT_TRUE(table_.IsModified());
  ASSERT_EQ(table_.Commit(), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "a\tb\tc\rx\t\t\r1\t2\t3 4\r");
}

TEST_F(TableEdit, SetCellSanitizesAndGrows) {
  LoadTable("a\tb\r1\t2\r");
  ASSERT_EQ(table_.SetCell(0, 1, "x\r\ny\tz\nw"), 0);
  EXPECT_STREQ(table_.GetCell(0, 1), "x\x0by\x1dz\x0bw");
  // Field names match without regard to case, so "A" and "a" both reach field 0. A long value
  // followed by a short one must replace it whole.
  ASSERT_EQ(table_.SetCellByName(0, "A", "shorter is copied in place"), 0);
  ASSERT_EQ(table_.SetCellByName(0, "a", "s"), 0);
  EXPECT_STREQ(table_.GetCellByName(0, "A"), "s");
  // Passing a pointer into the cell itself as the new value must leave "s" intact.
  table_.SetCell(0, 0, table_.GetCell(0, 0));  // a value set onto itself
  EXPECT_STREQ(table_.GetCell(0, 0), "s");
  ASSERT_EQ(table_.Commit(), kDBOk);
  // The sanitized control bytes are written to the file as they are.
  EXPECT_EQ(ReadFile("t.db"), "a\tb\rs\tx\x0by\x1dz\x0bw\r");
}

// Only record 0 and fields 0..1 exist here. Every refused call returns -1, GetCell returns
// nullptr, and no refusal marks the table modified.
TEST_F(TableEdit, OutOfRangeChangesAreRefused) {
  LoadTable("a\tb\r1\t2\r");
  struct {
    int64_t record;
    int field;
  } cases[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(table_.SetCell(c.record, c.field, "x"), -1);
    EXPECT_EQ(table_.GetCell(c.record, c.field), nullptr);
  }
  EXPECT_EQ(table_.SetCellByName(0, "nope", "x"), -1);
  EXPECT_EQ(table_.DeleteRecord(1), -1);
  EXPECT_EQ(table_.DeleteRecord(-1), -1);
  const char* values[] = {"x", "y"};
  EXPECT_EQ(table_.ReplaceRecord(1, values), -1);
  EXPECT_FALSE(table_.IsModified());
}

TEST_F(TableEdit, DeleteRecordRenumbers) {
  LoadTable("k\r0\r1\r2\r");
  // Deleting record 0 shifts the later records down by one, so index 2 no longer exists and Commit
  // drops the line.
  ASSERT_EQ(table_.DeleteRecord(0), 0);
  EXPECT_EQ(table_.NumRecords(), 2);
  EXPECT_STREQ(table_.GetCell(0, 0), "1");
  EXPECT_STREQ(table_.GetCell(1, 0), "2");
  EXPECT_EQ(table_.GetCell(2, 0), nullptr);
  ASSERT_EQ(table_.Commit(), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "k\r1\r2\r");
}

TEST_F(TableEdit, LookupAndTypedReads) {
  LoadTable("id\tname\tn\rABC\tfirst\t42\rabc\tsecond\t-3.5e2\r");
  const char* out = nullptr;
  // Lookup returns the first matching record index and sets out to the named field's value. With
  // false, "abc" matches the "ABC" of record 0; with true, only the exact "abc" of record 1
  // matches.
  EXPECT_EQ(table_.Lookup("ID", "abc", "name", &out, false), 0);
  EXPECT_STREQ(out, "first");
  EXPECT_EQ(table_.Lookup("id", "abc", "name", &out, true), 1);
  EXPECT_STREQ(out, "second");
  // An unknown result field still returns the record index but sets out to nullptr, while an
  // unknown key field or value returns -1.
  EXPECT_EQ(table_.Lookup("id", "abc", "nope", &out, true), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(table_.Lookup("nope", "abc", "name", &out, false), -1);
  EXPECT_EQ(table_.Lookup("id", "zzz", "name", &out, false), -1);
  // Typed reads parse the cell text, so "-3.5e2" gives -350.0, and a record out of range reads as
  // 0.
  EXPECT_EQ(table_.GetCellLong(0, "n"), 42);
  EXPECT_DOUBLE_EQ(table_.GetCellDouble(1, "N"), -350.0);
  EXPECT_EQ(table_.GetCellLong(5, "n"), 0);
  EXPECT_EQ(table_.FieldIndex("NAME"), 1);
  EXPECT_EQ(table_.MemoryUsage(), 3u * 2 * 8 + ReadFile("t.db").size());
}

TEST_F(TableEdit, DatesAndTimes) {
  LoadTable("d\tt\r01/02/2000\t13:05:09\r\t\r");
  // The order string decides how "01/02/2000" is read: mdy gives January 2 and dmy February 1,
  // which is 30 days later and matches the gap between the two expected values. An empty cell or a
  // missing record gives 0.
  EXPECT_EQ(table_.GetCellDate(0, "d", "mdy"), 730485 + 1);
  EXPECT_EQ(table_.GetCellDate(0, "d", "dmy"), 730485 + 31);
  EXPECT_EQ(table_.GetCellDate(1, "d", "mdy"), 0);
  EXPECT_EQ(table_.GetCellDate(5, "d", "mdy"), 0);
  // 13:05:09 gives 13 * 3600 + 5 * 60 + 9 = 47109 seconds.
  EXPECT_EQ(table_.GetCellTime(0, "T"), 13 * 3600 + 5 * 60 + 9);
  EXPECT_EQ(table_.GetCellTime(1, "t"), 0);
}

TEST_F(TableEdit, DuplicateFieldNameFirstWins) {
  // Field names compare without case, so of the duplicates x and X the first, index 0, answers
  // both lookups.
  LoadTable("x\tX\r1\t2\r");
  EXPECT_EQ(table_.FieldIndex("x"), 0);
  EXPECT_STREQ(table_.GetCellByName(0, "X"), "1");
}

TEST_F(TableEdit, ReplaceRecordCopiesEveryValue) {
  LoadTable("a\tb\r1\t2\r3\t4\r");
  const char* values[] = {"x\ty", nullptr};
  // Every value is copied sanitized, a null value becomes an empty cell, and the other records are
  // left alone.
  ASSERT_EQ(table_.ReplaceRecord(1, values), 0);
  EXPECT_STREQ(table_.GetCell(1, 0), "x\x1dy");
  EXPECT_STREQ(table_.GetCell(1, 1), "");
  EXPECT_STREQ(table_.GetCell(0, 0), "1");
}

TEST_F(TableEdit, AddAndDeleteFieldsWithoutHeaderFile) {
  LoadTable("a\tb\r1\t2\r");
  const char* names[] = {"c", "d"};
  const char* values[] = {"x", "y\tz"};
  // AddFields returns 1 and rewrites t.db at once, appending the names to the header line and the
  // sanitized values to each record.
  ASSERT_EQ(table_.AddFields(names, values, 2), 1);
  EXPECT_EQ(ReadFile("t.db"), "a\tb\tc\td\r1\t2\tx\ty\x1dz\r");
  EXPECT_EQ(table_.NumFields(), 4);
  // The comma list matches without case; the empty name and the unknown nope are skipped, so only
  // b and d go.
  ASSERT_EQ(table_.DeleteFields("B,,nope,d"), 1);
  EXPECT_EQ(ReadFile("t.db"), "a\tc\r1\tx\r");
  EXPECT_EQ(table_.NumFields(), 2);
  EXPECT_STREQ(table_.GetCellByName(0, "c"), "x");
  // Naming every remaining field still returns 1, but none are removed and the count stays 2.
  ASSERT_EQ(table_.DeleteFields("a,c"), 1);  // the last field stays
  EXPECT_EQ(table_.NumFields(), 2);
  EXPECT_EQ(table_.AddFields(nullptr, values, 1), 0);
}

// When t.hdr exists, AddFields and DeleteFields rewrite the names in t.hdr and only the values in
// t.db.
TEST_F(TableEdit, AddAndDeleteFieldsWithHeaderFile) {
  WriteFile("t.hdr", "a\tb\r");
  LoadTable("1\t2\r");
  const char* names[] = {"c"};
  const char* values[] = {"x"};
  ASSERT_EQ(table_.AddFields(names, values, 1), 1);
  EXPECT_EQ(ReadFile("t.hdr"), "a\tb\tc\r");
  EXPECT_EQ(ReadFile("t.db"), "1\t2\tx\r");
  ASSERT_EQ(table_.DeleteFields("a"), 1);
  EXPECT_EQ(ReadFile("t.hdr"), "b\tc\r");
  EXPECT_EQ(ReadFile("t.db"), "2\tx\r");
  EXPECT_STREQ(table_.GetCellByName(0, "c"), "x");
}

// Loads the read-only t.db, changes it and commits; 0 when the table saw it
// as read-only and the commit reported success, else which check failed.
int EditReadOnlyTable(const std::string& path) {
  FileTable table;
  if (table.Load(path.c_str()) != kDBOk) return 1;
  // A file the process cannot write must load as not writable, and Commit must still return kDBOk;
  // the caller rereads t.db to see that nothing was written.
  if (table.IsWritable()) return 2;
  table.SetCell(0, 0, "x");
  return table.Commit() == kDBOk ? 0 : 3;
}

TEST_F(TableEdit, ReadOnlyFileIsNeverWritten) {
  LoadTable("a\r1\r");
  table_.Unload(Table::kUnloadDiscard);
  ::chmod(PathOf("t.db").c_str(), 0444);
  // For a non-root user the 0444 mode alone blocks writes. Root passes that check, so the root
  // branch runs the edit in a child under another account, with the folder opened so a replace
  // would be possible.
  if (::geteuid() != 0) {
    EXPECT_EQ(EditReadOnlyTable(PathOf("t.db")), 0);
  } else {
    // Root may write any file: the edit runs as an unprivileged account, in
    // a folder it could replace the file in.
    ::chmod(folder_.c_str(), 0777);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit code 10 marks a failed account switch, kept apart from the 1..3 that
      // EditReadOnlyTable returns.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
      ::_exit(EditReadOnlyTable(PathOf("t.db")));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Either way, t.db must keep its original bytes and no t.db.tmp may be left beside it.
  EXPECT_EQ(ReadFile("t.db"), "a\r1\r");
  EXPECT_FALSE(Exists("t.db.tmp"));
}

TEST_F(TableEdit, MergeFileIsCommittedInTabFormat) {
  WriteFile("t.db", "a,b\r\n\"1\",\"2\"\r\n");
  ASSERT_EQ(table_.Load(PathOf("t.db").c_str()), kDBOk);
  ASSERT_TRUE(table_.IsMergeFormat());
  const char* values[] = {"3", "4"};
  ASSERT_EQ(table_.AppendRecord(values), 0);
  // The first append converts the merge table: t.db is rewritten in tab format without quotes and
  // keeps CR LF. The new record itself still waits for Commit.
  EXPECT_FALSE(table_.IsMergeFormat());
  EXPECT_EQ(ReadFile("t.db"), "a\tb\r\n1\t2\r\n");
  ASSERT_EQ(table_.Commit(), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "a\tb\r\n1\t2\r\n3\t4\r\n");
}

TEST_F(TableEdit, AutoCommitAppendGoesStraightToTheFile) {
  UseSettings(true, true);
  LoadTable("a\tb\r1\t2");  // last line without terminator
  const char* values[] = {"3", "4\r\n"};
  ASSERT_EQ(table_.AppendRecord(values), 0);
  // With auto-commit on, the append goes to t.db at once: the unterminated line gets its CR first,
  // then comes the sanitized record. The record is also held in memory.
  EXPECT_EQ(ReadFile("t.db"), "a\tb\r1\t2\r3\t4\x0b\r");
  EXPECT_EQ(table_.NumRecords(), 2);
  EXPECT_STREQ(table_.GetCell(1, 1), "4\x0b");
}

TEST_F(TableEdit, AppendWithoutAutoCommitWaitsForCommit) {
  LoadTable("a\r");
  const char* values[] = {"1"};
  ASSERT_EQ(table_.AppendRecord(values), 0);
  EXPECT_EQ(ReadFile("t.db"), "a\r");
  ASSERT_EQ(table_.Commit(), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "a\r1\r");
}

TEST_F(TableEdit, AutoCommitAppendToMissingFileFails) {
  UseSettings(true, true);
  LoadTable("a\r");
  ::unlink(PathOf("t.db").c_str());
  const char* values[] = {"1"};
  // When t.db is gone, the append fails with -1, adds no record in memory and does not recreate
  // the file.
  EXPECT_EQ(table_.AppendRecord(values), -1);
  EXPECT_EQ(table_.NumRecords(), 0);
  EXPECT_FALSE(Exists("t.db"));
}

TEST_F(TableEdit, ThousandthAppendCommitsAndReloads) {
  LoadTable("n\r");
  for (int i = 0; i < 999; ++i) {
    std::string v = std::to_string(i);
    const char* values[] = {v.c_str()};
    ASSERT_EQ(table_.AppendRecord(values), 0);
  }
  // After 999 appends t.db still holds only its header.
  EXPECT_EQ(ReadFile("t.db"), "n\r");
  const char* last[] = {"999"};
  ASSERT_EQ(table_.AppendRecord(last), 0);
  // The thousandth append commits all 1000 records and reloads, so nothing is left modified.
  EXPECT_FALSE(table_.IsModified());
  std::string content = ReadFile("t.db");
  // The header "n\r" is 2 bytes, then 10 one-digit lines of 2 bytes, 90 two-digit lines of 3 and
  // 900 three-digit lines of 4, for 3892 bytes in all.
  EXPECT_EQ(content.size(), 2 + 10 * 2 + 90 * 3 + 900 * 4);
  EXPECT_EQ(table_.NumRecords(), 1000);
  EXPECT_STREQ(table_.GetCell(999, 0), "999");
  // Another 1500 appends pass the next thousand-record mark and keep every record.
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(table_.AppendRecord(last), 0);
  EXPECT_EQ(table_.NumRecords(), 2500);
}

TEST_F(TableEdit, MemoryTable) {
  FileTable t;
  // InitNamed alone gives a memory table. LoadFromText fills it from text with LF ends, and Commit
  // later succeeds without creating mem.db.
  t.InitNamed(PathOf("mem.db").c_str());
  EXPECT_TRUE(t.IsMemoryTable());
  ASSERT_EQ(t.LoadFromText("a\tb\n1\t2\n"), kDBOk);
  for (int i = 0; i < 2500; ++i) {
    const char* values[] = {"x", "y"};
    ASSERT_EQ(t.AppendRecordInMemory(values), 0);
  }
  EXPECT_EQ(t.NumRecords(), 2501);
  EXPECT_STREQ(t.GetCell(2500, 1), "y");
  const char* names[] = {"c"};
  const char* values[] = {"z"};
  ASSERT_EQ(t.AddFields(names, values, 1), 1);
  ASSERT_EQ(t.DeleteFields("a"), 1);
  EXPECT_STREQ(t.GetCellByName(0, "c"), "z");
  EXPECT_STREQ(t.GetCellByName(0, "b"), "2");
  EXPECT_EQ(t.Commit(), kDBOk);
  EXPECT_FALSE(Exists("mem.db"));
}
