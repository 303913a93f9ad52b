/*
 * Tests the shared database cache. It covers opens by path and the message for each kind of
 * failure. It checks that one cached table serves every spelling of a file's path and that a
 * stranded original is recovered at open. It tests eviction, commit sweeps that pass over tables
 * in use, and the refusal of crossed write locks. It also covers the mapping of special names
 * inside and outside a sandbox. Each test runs in its own work folder, and TearDown flushes every
 * database.
 */
#include "db/db_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_page.h"
#include "../support/work_folder.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/result_codes.h"

namespace {

class DBCacheTest : public ::testing::Test {
 protected:
  // Flushes after every test so no table cached here outlives this test's work folder.
  void TearDown() override { FlushAllDatabases(); }

  // Opens `name` from the work folder; the failure message goes to errors_.
  FileTable* Open(DBLocker& locker, const char* name, RwLock::LockType type) {
    return OpenDatabaseByPath(locker, name, type, &errors_);
  }
  std::string Errors() const { return errors_.Str(); }

  WorkFolder folder_;         // the current folder while the test runs
  OutputStream errors_{64};  // messages of failed opens
};

TEST_F(DBCacheTest, FailureMessagesByCode) {
  // merge.db separates its quoted values with a space instead of a comma, and unterminated.db
  // lacks its final \r.
  WorkFolder::Write("merge.db", "a,b\r\"1\" \"2\"\r");
  WorkFolder::Write("unterminated.db", "a,b\r\"1\",\"2\"");
  ::mkdir("folder.db", 0700);
  struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"missing.db", "Database file could not be found or opened"},
      {"folder.db", "Database file could not be found or opened"},
      {"merge.db", "Bad Merge Format.  Missing \",\" Sequence"},
      {"unterminated.db", "Database parse error - Bad format"},
  };
  for (const auto& c : cases) {
    // Reset so each case is compared with its own message alone.
    errors_.Reset();
    DBLocker locker(DatabaseCache());
    EXPECT_EQ(Open(locker, c.name, RwLock::kRead), nullptr);
    EXPECT_EQ(Errors(), c.message) << c.name;
  }
  DBLocker locker(DatabaseCache());
  // With no error stream the failed open still just returns null.
  EXPECT_EQ(OpenDatabaseByPath(locker, "missing.db", RwLock::kRead, nullptr), nullptr);
}

TEST_F(DBCacheTest, OneTableForAllOpeners) {
  WorkFolder::Write("t.db", "a\r1\r");
  ::symlink("t.db", "link.db");
  DBLocker first(DatabaseCache()), second(DatabaseCache()), third(DatabaseCache());
  FileTable* a = Open(first, "t.db", RwLock::kRead);
  ASSERT_NE(a, nullptr);
  // "./t.db" and the link both resolve to t.db, so the cache hands every opener the one table.
  EXPECT_EQ(Open(second, "./t.db", RwLock::kRead), a);
  EXPECT_EQ(Open(third, "link.db", RwLock::kRead), a);
  // The first locker keeps its read hold after two more readers open the same table.
  EXPECT_EQ(first.GetLockState(), DBLocker::kReadHeld);
}

TEST_F(DBCacheTest, StrandedOriginalIsRecoveredAtOpen) {
  // Only the original exists, as if a safe write had stopped midway, and the open restores it
  // before loading.
  WorkFolder::Write("t.db-oRiGiNaL-", "a\r1\r");
  DBLocker locker(DatabaseCache());
  FileTable* t = Open(locker, "t.db", RwLock::kRead);
  ASSERT_NE(t, nullptr) << Errors();
  EXPECT_STREQ(t->GetCell(0, 0), "1");
}

TEST_F(DBCacheTest, EvictionCommitsTheLeastRecentUnusedTable) {
  for (const char* name : {"a.db", "b.db", "c.db"}) WorkFolder::Write(name, "k\r1\r");
  // Room for two tables, so opening a third evicts one.
  DBCache cache(2);
  DBOpenParameters params;
  std::string base = folder_.Path().string() + "/";
  {
    DBLocker locker(cache);
    // a is changed and released at the block's end, leaving it the least recently used table with
    // no holder.
    CachedTable* a = locker.GetItemAndLock(String(base + "a.db"), &params, RwLock::kWrite);
    ASSERT_NE(a, nullptr);
    a->Table()->SetCell(0, 0, "changed");
  }
  // held keeps b write-locked through c's open, so b cannot be evicted and its change stays in
  // memory.
  DBLocker held(cache);
  ASSERT_NE(held.GetItemAndLock(String(base + "b.db"), &params, RwLock::kWrite), nullptr);
  held.HeldItem()->Table()->SetCell(0, 0, "in use");
  {
    DBLocker locker(cache);
    ASSERT_NE(locker.GetItemAndLock(String(base + "c.db"), &params, RwLock::kRead), nullptr);
  }
  // Eviction committed a's change to disk, b's file is untouched, and the cache still holds two
  // tables.
  EXPECT_EQ(WorkFolder::Read("a.db"), "k\rchanged\r");
  EXPECT_EQ(WorkFolder::Read("b.db"), "k\r1\r");
  EXPECT_EQ(cache.ItemCount(), 2);
}

TEST_F(DBCacheTest, CommitSweepSkipsTablesInUse) {
  WorkFolder::Write("free.db", "k\r1\r");
  WorkFolder::Write("busy.db", "k\r1\r");
  {
    DBLocker locker(DatabaseCache());
    // Both tables are changed and released here, with neither change written yet.
    Open(locker, "free.db", RwLock::kWrite)->SetCell(0, 0, "2");
    DBLocker other(DatabaseCache());
    Open(other, "busy.db", RwLock::kWrite)->SetCell(0, 0, "2");
  }
  std::atomic<int> stage{0};
  std::thread reader([&] {
    DBLocker locker(DatabaseCache());
    OutputStream ignored(16);
    // The reader holds busy.db read-locked until stage 2, so a sweep running meanwhile cannot lock
    // it.
    OpenDatabaseByPath(locker, "busy.db", RwLock::kRead, &ignored);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
  });
  while (stage != 1) std::this_thread::yield();
  // The sweep writes free.db and passes over busy.db, which the reader still holds.
  CommitSweep();
  EXPECT_EQ(WorkFolder::Read("free.db"), "k\r2\r");
  EXPECT_EQ(WorkFolder::Read("busy.db"), "k\r1\r");
  stage = 2;
  reader.join();
  // Once the reader has returned its table, the next sweep writes busy.db's change.
  CommitSweep();
  EXPECT_EQ(WorkFolder::Read("busy.db"), "k\r2\r");
}

TEST_F(DBCacheTest, CrossedLocksAreRefusedNotDeadlocked) {
  WorkFolder::Write("a.db", "k\r");
  WorkFolder::Write("b.db", "k\r");
  DBLocker mine(DatabaseCache());
  ASSERT_NE(Open(mine, "a.db", RwLock::kWrite), nullptr);
  std::atomic<bool> holdsB{false};
  std::thread other([&] {
    OutputStream ignored(16);
    // This thread takes b and then a, the opposite order to the main thread, which holds a and
    // then asks for b.
    DBLocker b(DatabaseCache()), a(DatabaseCache());
    OpenDatabaseByPath(b, "b.db", RwLock::kWrite, &ignored);
    holdsB = true;
    OpenDatabaseByPath(a, "a.db", RwLock::kWrite, &ignored);  // waits for this thread
  });
  // Waits until the other thread is committed to waiting for a.db: the lock's
  // state, not the clock, decides (a loaded machine may take any time).
  while (!holdsB || mine.HeldItem()->Waiters() < 1) std::this_thread::yield();
  DBLocker b(DatabaseCache());
  // Waiting for b would deadlock, because the other thread holds b while it waits for a. The cache
  // refuses the open and reports why.
  EXPECT_EQ(Open(b, "b.db", RwLock::kWrite), nullptr);
  EXPECT_EQ(Errors(), "Failed to acquire lock on database - Possible deadlock averted");
  // Returning a ends the other thread's wait, so the join can finish.
  mine.ReturnItem();
  other.join();
}

TEST_F(DBCacheTest, SpecialNames) {
  // Each path is mapped with no sandbox and inside sandbox s1. Users.db matches in any case and
  // with any folder or colon-separated prefix. SandBoxPrefs keeps its full path outside a sandbox,
  // and two names map to the bare name in both settings. MyUsers.db and Users.db.bak are not
  // special.
  struct {
    const char* path;
    const char* outside;
    const char* inside;
  } cases[] = {
      {"/site/x/Users.db", "Users.db", "SandBoxes/s1/Users.db"},
      {"/site/x/users.DB", "Users.db", "SandBoxes/s1/Users.db"},
      {"Triggers.db", "Triggers.db", "SandBoxes/s1/Triggers.db"},
      {"C:data:ErrorMessages.db", "ErrorMessages.db", "SandBoxes/s1/ErrorMessages.db"},
      {"/site/SandBoxPrefs", "/site/SandBoxPrefs", "SandBoxes/s1/SandBoxPrefs"},
      {"/site/VNTX_Sandbox.db", "VNTX_Sandbox.db", "VNTX_Sandbox.db"},
      {"/site/VNTX_OFS.db", "VNTX_OFS.db", "SandBoxes/s1/VNTX_OFS.db"},
      {"/site/vantix.ini", "vantix.ini", "vantix.ini"},
      {"/site/MyUsers.db", "/site/MyUsers.db", "/site/MyUsers.db"},
      {"/site/Users.db.bak", "/site/Users.db.bak", "/site/Users.db.bak"},
  };
  RequestData request;
  // MapSpecialDatabaseName reads the current request, so the test sets it here and clears it at
  // the end.
  SetCurrentRequest(&request);
  for (const auto& c : cases) EXPECT_EQ(MapSpecialDatabaseName(c.path), c.outside) << c.path;
  // A sandbox root switches to the inside mapping.
  std::snprintf(request.sandbox.root, sizeof request.sandbox.root, "%s", "SandBoxes/s1/");
  for (const auto& c : cases) EXPECT_EQ(MapSpecialDatabaseName(c.path), c.inside) << c.path;
  // Root mode brings back the outside mapping even with a root set.
  request.rootMode = 1;
  for (const auto& c : cases) EXPECT_EQ(MapSpecialDatabaseName(c.path), c.outside) << c.path;
  SetCurrentRequest(nullptr);
}

// A page of a sandbox runs in root mode, yet the names it writes lead to the
// sandbox's copies, or nowhere: never to the engine's own files.
TEST_F(DBCacheTest, PageNamesInASandboxLeadToItsCopiesOrAreRefused) {
  // Special names lead to the sandbox's copies even from a folder outside the site. Control files
  // of the engine and of sandbox hosting are refused, and ordinary names pass through unchanged.
  struct {
    const char* path;
    const char* mapped;  // null: refused
  } cases[] = {
      {"/site/x/Users.db", "SandBoxes/s1/Users.db"},
      {"/engine/Users.db", "SandBoxes/s1/Users.db"},
      {"ErrorMessages.db", "SandBoxes/s1/ErrorMessages.db"},
      {"/site/SandBoxPrefs", "SandBoxes/s1/SandBoxPrefs"},
      {"/site/VNTX_OFS.db", "SandBoxes/s1/VNTX_OFS.db"},
      {"/site/vantix.ini", nullptr},
      {"VNTX_Sandbox.db", nullptr},
      {"/site/x/VNTX_SandboxScripts.db", nullptr},
      {"VNTX_ISP_Hosts.db", nullptr},
      {"VNTX_ISP_Plans.db", nullptr},
      {"/site/MyUsers.db", "/site/MyUsers.db"},
  };
  RequestData request;
  SetCurrentRequest(&request);
  std::snprintf(request.sandbox.root, sizeof request.sandbox.root, "%s", "SandBoxes/s1/");
  request.rootMode = 1;
  for (const auto& c : cases) {
    std::string mapped;
    bool allowed = MapPageDatabaseName(c.path, &mapped);
    EXPECT_EQ(allowed, c.mapped != nullptr) << c.path;
    if (allowed && c.mapped) {
      EXPECT_EQ(mapped, c.mapped) << c.path;
    }
  }
  // With no current request, a name refused above maps to its bare name.
  SetCurrentRequest(nullptr);
  std::string mapped;
  EXPECT_TRUE(MapPageDatabaseName("/site/vantix.ini", &mapped));
  EXPECT_EQ(mapped, "vantix.ini");
}

TEST_F(DBCacheTest, ExclusiveLockRunsItsBodyWithAllTablesLocked) {
  WorkFolder::Write("a.db", "k\r");
  WorkFolder::Write("b.db", "k\r");
  TestPage page;
  // "db" and "DB" both name tables to lock, and the body's output sits between the page's own
  // brackets.
  EXPECT_EQ(page.Run("<[exclusivelock db=b.db&DB=a.db]body[/exclusivelock]>"), "<body>");
  // The names are taken in sorted order: the first missing one is reported.
  EXPECT_EQ(page.Run("[exclusivelock db=z.db&db=y.db&db=a.db]body[/exclusivelock]"),
            ErrorText("Deadlock", "y.db"));
  DBLocker locker(DatabaseCache());
  // The write open succeeds, so every table the exclusive lock took was released after its body.
  EXPECT_NE(Open(locker, "a.db", RwLock::kWrite), nullptr);  // released again
}

}  // namespace

namespace {

// Writers append under the write lock while sweeps commit whatever they can
// lock: every record reaches the file exactly once and in one piece.
TEST_F(DBCacheTest, SweepsBesideWritersLoseNothing) {
  WorkFolder::Write("log.db", "writer\tn\r");
  // 3 writers × 150 appends, so the file must end with exactly 450 records.
  constexpr int kWriters = 3, kAppends = 150;
  std::atomic<int> running{kWriters};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w, &running] {
      for (int i = 0; i < kAppends; ++i) {
        DBLocker locker(DatabaseCache());
        OutputStream ignored(16);
        FileTable* t = OpenDatabaseByPath(locker, "log.db", RwLock::kWrite, &ignored);
        std::string writer = std::to_string(w), n = std::to_string(i);
        const char* values[] = {writer.c_str(), n.c_str()};
        if (t) t->AppendRecord(values);
      }
      --running;
    });
  }
  while (running > 0) CommitSweep();
  for (std::thread& t : writers) t.join();
  // A last sweep after every writer has finished, then a flush, puts every append on disk before
  // the file is read directly.
  CommitSweep();
  FlushAllDatabases();
  // A separate table that is not in the cache, so the test reads the file itself.
  FileTable t;
  ASSERT_EQ(t.Load("log.db"), kDBOk);
  ASSERT_EQ(t.NumRecords(), kWriters * kAppends);
  std::vector<int> next(kWriters, 0);
  // Each writer's numbers must run 0 to 149 in order, so a lost, doubled or torn append breaks the
  // sequence.
  for (int64_t r = 0; r < t.NumRecords(); ++r) {
    int w = static_cast<int>(t.GetCellLong(r, 0));
    ASSERT_TRUE(w >= 0 && w < kWriters);
    EXPECT_EQ(t.GetCellLong(r, 1), next[w]++);
  }
  t.Unload(Table::kUnloadDiscard);
}

}  // namespace
