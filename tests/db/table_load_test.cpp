/*
 * Loads fixed bytes through FileTable and checks the fields and values it parses, for tab files,
 * quoted comma merge files, failed loads and a companion header file. AllRows flattens a loaded
 * table into names followed by values, so each table-driven case compares one expected grid. Each
 * case writes its file, loads it, checks it and unloads before the next one runs. Separate tests
 * cover result messages and HeaderPathFor.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/db_test_folder.h"
#include "base/result_codes.h"
#include "db/table.h"

using Rows = std::vector<std::vector<std::string>>;

// Every value of the table, field-name row first.
static Rows AllRows(const Table& t) {
  Rows rows(1);
  // Row 0 holds the field names. Every cell in range must be non-null, since each one is copied
  // into a std::string.
  for (int f = 0; f < t.NumFields(); ++f) rows[0].push_back(t.NameOfField(f));
  for (int64_t r = 0; r < t.NumRecords(); ++r) {
    rows.emplace_back();
    for (int f = 0; f < t.NumFields(); ++f) rows.back().push_back(t.GetCell(r, f));
  }
  return rows;
}

struct TabCase {
  const char* name;
  std::string bytes;
  Rows rows;
  bool modified;  // the load repaired a ragged line
  bool crlf;
};

class TableLoad : public DBTestFolder {};

TEST_F(TableLoad, TabFormatShapes) {
  // An empty file gives one empty field name and no records. A line shorter or longer than the
  // names is repaired and marks the table modified. A NUL reads as a space. A lone CR after a lone
  // LF is a second line end, giving an empty record. A CR LF anywhere, even mixed with lone LF,
  // sets IsCRLF.
  const TabCase cases[] = {
      {"cr", "a\tb\r1\t2\r", {{"a", "b"}, {"1", "2"}}, false, false},
      {"lf", "a\tb\n1\t2\n3\t4\n", {{"a", "b"}, {"1", "2"}, {"3", "4"}}, false, false},
      {"crlf", "a\tb\r\n1\t2\r\n", {{"a", "b"}, {"1", "2"}}, false, true},
      {"empty file", "", {{""}}, false, false},
      {"names only", "a\tb\r", {{"a", "b"}}, false, false},
      {"names without terminator", "a\tb", {{"a", "b"}}, false, false},
      {"short line", "a\tb\tc\rx\r", {{"a", "b", "c"}, {"x", "", ""}}, true, false},
      {"long line", "a\tb\tc\rx\ty\tz\tw\r", {{"a", "b", "c"}, {"x", "y", "z w"}}, true, false},
      {"nul reads as space",
       std::string("a\tb\r1\0x\t2\r", 10),
       {{"a", "b"}, {"1 x", "2"}},
       false,
       false},
      {"unterminated last line",
       "a\tb\r1\t2\r3\t4",
       {{"a", "b"}, {"1", "2"}, {"3", "4"}},
       false,
       false},
      {"unterminated short last line", "a\tb\r1", {{"a", "b"}, {"1", ""}}, true, false},
      {"empty line is an empty record",
       "a\tb\r\r1\t2\r",
       {{"a", "b"}, {"", ""}, {"1", "2"}},
       true,
       false},
      {"lf then cr is two line ends", "a\n\r1\n", {{"a"}, {""}, {"1"}}, false, false},
      {"first value starting with a quote",
       "a\tb\r\"x\"\t1\r",
       {{"a", "b"}, {"\"x\"", "1"}},
       false,
       false},
      {"crlf and lone lf mixed", "a\r\n1\n2\r\n", {{"a"}, {"1"}, {"2"}}, false, true},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.db", c.bytes);
    FileTable t;
    ASSERT_EQ(t.Load(PathOf("t.db").c_str()), kDBOk);
    EXPECT_EQ(AllRows(t), c.rows);
    EXPECT_EQ(t.IsModified(), c.modified);
    EXPECT_EQ(t.IsCRLF(), c.crlf);
    EXPECT_FALSE(t.IsMergeFormat());
    t.Unload(Table::kUnloadDiscard);
  }
}

struct MergeCase {
  const char* name;
  std::string bytes;
  int code;
  Rows rows;
};

TEST_F(TableLoad, MergeFormat) {
  // A merge file has unquoted comma-separated names, then lines of quoted values joined by ","; a
  // doubled quote inside a value is one quote. Values without the comma between them give
  // kDBBadMerge, while an unterminated last line or a line not opening with a quote gives
  // kDBBadFormat.
  const MergeCase cases[] = {
      {"cr", "a,b\r\"1\",\"2\"\r\"x\",\"y\"\r", kDBOk, {{"a", "b"}, {"1", "2"}, {"x", "y"}}},
      {"crlf", "a,b\r\n\"1\",\"2\"\r\n", kDBOk, {{"a", "b"}, {"1", "2"}}},
      {"lf", "a,b\n\"1\",\"2\"\n", kDBOk, {{"a", "b"}, {"1", "2"}}},
      {"doubled quotes",
       "a,b\r\"say \"\"hi\"\"\",\"\"\"\"\r",
       kDBOk,
       {{"a", "b"}, {"say \"hi\"", "\""}}},
      {"comma inside value", "a,b\r\"1,5\",\"2\"\r", kDBOk, {{"a", "b"}, {"1,5", "2"}}},
      {"empty values", "a,b\r\"\",\"\"\r", kDBOk, {{"a", "b"}, {"", ""}}},
      {"missing separator", "a,b\r\"1\" \"2\"\r", kDBBadMerge, {}},
      {"unterminated last line", "a,b\r\"1\",\"2\"", kDBBadFormat, {}},
      {"line without opening quote", "a,b\r\"1\",\"2\"\rx\r", kDBBadFormat, {}},
      {"lone quote line", "a\r\"\r", kDBOk, {{"a"}, {""}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("m.db", c.bytes);
    FileTable t;
    ASSERT_EQ(t.Load(PathOf("m.db").c_str()), c.code);
    // A failed load must leave no fields and no records.
    if (c.code != kDBOk) {
      EXPECT_EQ(t.NumRecords(), 0);
      EXPECT_EQ(t.NumFields(), 0);
      continue;
    }
    EXPECT_TRUE(t.IsMergeFormat());
    EXPECT_EQ(AllRows(t), c.rows);
    t.Unload(Table::kUnloadDiscard);
  }
}

TEST_F(TableLoad, FailuresLeaveTheTableEmpty) {
  ::mkdir(PathOf("folder.db").c_str(), 0700);
  // longPath is one byte over kMaxPath, and Load refuses it as kDBBadFormat. A missing file, a
  // folder and an empty path all give kDBNotFound.
  std::string longPath = "/" + std::string(Table::kMaxPath, 'x');
  struct {
    const char* name;
    std::string path;
    int code;
  } cases[] = {
      {"missing", PathOf("missing.db"), kDBNotFound},
      {"folder", PathOf("folder.db"), kDBNotFound},
      {"empty path", "", kDBNotFound},
      {"path over 255 bytes", longPath, kDBBadFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileTable t;
    EXPECT_EQ(t.Load(c.path.c_str()), c.code);
    EXPECT_EQ(t.NumFields(), 0);
    EXPECT_EQ(t.GetCell(0, 0), nullptr);
    EXPECT_EQ(t.NameOfField(0), nullptr);
  }
}

// Each error code has a fixed message; kDBOk and an unknown code such as -6 have none.
TEST_F(TableLoad, ResultMessagesByCode) {
  EXPECT_STREQ(DBResultMessage(kDBBadMerge), "Bad Merge Format.  Missing \",\" Sequence");
  EXPECT_STREQ(DBResultMessage(kDBNotFound), "Database file could not be found or opened");
  EXPECT_STREQ(DBResultMessage(kDBBadFormat), "Database parse error - Bad format");
  EXPECT_STREQ(DBResultMessage(kDBNoMemory), "Not Enough Memory for Database");
  EXPECT_STREQ(DBResultMessage(kLockRefused),
               "Failed to acquire lock on database - Possible deadlock averted");
  EXPECT_STREQ(DBResultMessage(kDBStoreUnavailable), "State store unavailable - connection lost");
  EXPECT_EQ(DBResultMessage(kDBOk), nullptr);
  EXPECT_EQ(DBResultMessage(-6), nullptr);
}

TEST_F(TableLoad, CompanionHeaderFile) {
  // Only the first line of t.hdr supplies the names. t.db holds records only, so Commit writes
  // values alone and keeps the CR LF ends.
  WriteFile("t.hdr", "a\tb\r\nignored second line\r\n");
  WriteFile("t.db", "1\t2\r\n3\t4\r\n");
  FileTable t;
  ASSERT_EQ(t.Load(PathOf("t.db").c_str()), kDBOk);
  EXPECT_EQ(AllRows(t), (Rows{{"a", "b"}, {"1", "2"}, {"3", "4"}}));
  EXPECT_TRUE(t.IsCRLF());
  t.SetCell(0, 0, "9");
  ASSERT_EQ(t.Commit(), kDBOk);
  EXPECT_EQ(ReadFile("t.db"), "9\t2\r\n3\t4\r\n");
  t.Unload(Table::kUnloadDiscard);
}

TEST_F(TableLoad, HeaderLineWithoutTerminatorGetsCR) {
  WriteFile("t.hdr", "a\tb");
  WriteFile("t.db", "1\t2\r");
  FileTable t;
  ASSERT_EQ(t.Load(PathOf("t.db").c_str()), kDBOk);
  EXPECT_EQ(AllRows(t), (Rows{{"a", "b"}, {"1", "2"}}));
}

TEST_F(TableLoad, HugeHeaderFileIsRefusedQuickly) {
  // A sparse header file claiming 2 GB of one endless line.
  int fd = ::open(PathOf("t.hdr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // The sparse file claims 2 GiB with no line end, and the load must refuse it with kDBBadFormat.
  ASSERT_EQ(::ftruncate(fd, off_t(2) << 30), 0);
  ::close(fd);
  WriteFile("t.db", "1\r");
  FileTable t;
  EXPECT_EQ(t.Load(PathOf("t.db").c_str()), kDBBadFormat);
}

TEST(TableHeaderPath, NameOfTheCompanion) {
  struct {
    const char* path;
    const char* header;
  } cases[] = {
      {"/d/t.db", "/d/t.hdr"},
      {"/d/t", "/d/t.hdr"},
      {"/d.x/t", "/d.x/t.hdr"},
      {"a:b.c:t", "a:b.c:t.hdr"},
      {"x\\y.z\\t", "x\\y.z\\t.hdr"},
      {"/d/t.tar.db", "/d/t.tar.hdr"},
      {"/d/T.HDR", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Table::HeaderPathFor(c.path), c.header) << c.path;
}
