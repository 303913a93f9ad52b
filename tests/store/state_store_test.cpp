// The state store's contract, run against both backends: the folder backend
// in a temporary folder, the PostgreSQL backend against a private database of
// the test server (suite names with "Sql" run under the sql label).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "../support/sql_test_databases.h"
#include "store/folder_store.h"
#include "store/pg_store.h"

namespace {

using namespace std::chrono_literals;

// Waits up to five seconds for `condition`.
bool Eventually(const std::function<bool()>& condition) {
  // Polls 250 times with a 20 ms sleep after each miss, about five seconds in all, then checks
  // once more so that a condition turning true during the last sleep still counts.
  for (int i = 0; i < 250; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// One backend under test and a way to open a second host on the same state.
class StoreBackend {
 public:
  // The virtual destructor lets the fixture's unique_ptr<StoreBackend> run the derived destructor,
  // which for FolderBackend removes its temporary folder.
  virtual ~StoreBackend() = default;
  virtual std::unique_ptr<StateStore> Open() = 0;
  // Whether a second Open stands for another host (else it is the same one).
  virtual bool SeveralHosts() const = 0;
};

// Each instance makes its own folder under /tmp and removes it with its content when destroyed;
// every Open builds a FolderStore on that same folder, so all stores it hands out see the same
// files as one host.
class FolderBackend : public StoreBackend {
 public:
  FolderBackend() {
    char pattern[] = "/tmp/vantix-store-XXXXXX";
    // mkdtemp fills in the six X characters of the array in place and returns that array, which is
    // copied into folder_.
    folder_ = ::mkdtemp(pattern);
  }
  ~FolderBackend() override { std::filesystem::remove_all(folder_); }
  std::unique_ptr<StateStore> Open() override { return std::make_unique<FolderStore>(folder_); }
  bool SeveralHosts() const override { return false; }

 private:
  std::string folder_;
};

// Each Open makes a separate PgStore on the same conninfo_, so two opens behave as two hosts
// sharing one state; conninfo_ stays empty without a server.
class PgBackend : public StoreBackend {
 public:
  PgBackend() {
    // Without a reachable server conninfo_ keeps its empty value, which Usable reports so that
    // SetUp can skip the test.
    if (PgAvailable()) conninfo_ = FreshPgDatabase(*TestDatabases().pg, "vantix_store");
  }
  std::unique_ptr<StateStore> Open() override {
    std::string error;
    std::unique_ptr<PgStore> store = PgStore::Open(conninfo_, &error);
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; a null store is still returned, and SetUp's ASSERT_TRUE then stops the test.
    EXPECT_TRUE(store) << error;
    return store;
  }
  bool Usable() const { return !conninfo_.empty(); }
  bool SeveralHosts() const override { return true; }

 private:
  std::string conninfo_;
};

using BackendFactory = std::function<std::unique_ptr<StoreBackend>()>;

// The parameter is a factory, not a backend, so each test builds a fresh backend in SetUp and no
// files carry over between tests.
class StateStoreContract : public ::testing::TestWithParam<BackendFactory> {
 protected:
  void SetUp() override {
    // A new backend per test: a new temporary folder, or a new PgBackend that asks FreshPgDatabase
    // for its connection string again.
    backend_ = GetParam()();
    // Only the PostgreSQL backend can be unusable; the dynamic_cast picks it out, and GTEST_SKIP
    // in SetUp skips the test body.
    if (auto* pg = dynamic_cast<PgBackend*>(backend_.get()); pg && !pg->Usable()) {
      GTEST_SKIP() << "no PostgreSQL server";
    }
    store_ = backend_->Open();
    ASSERT_TRUE(store_);
  }

  // Read's result is ignored, so callers use this only where the file is expected to exist.
  std::string Bytes(const std::string& path) {
    StoredFile file;
    store_->Read(path, &file);
    return file.bytes;
  }

  // Another host on the same state where the backend has several; else this one.
  StateStore* OtherHost() {
    // The folder backend has one host, so the lock tests then run all their threads against the
    // single store_.
    if (!backend_->SeveralHosts()) return store_.get();
    // The second host opens on first use and stays in other_, so repeated calls return the same
    // store.
    if (!other_) other_ = backend_->Open();
    return other_.get();
  }

  // Declared first so it is destroyed last: the stores close before FolderBackend removes the
  // folder they use.
  std::unique_ptr<StoreBackend> backend_;
  std::unique_ptr<StateStore> store_;
  std::unique_ptr<StateStore> other_;
};

// Replace takes the version the caller expects: 0 means create only if absent, kAnyVersion skips
// the comparison, and any other value must equal the stored version.
TEST_P(StateStoreContract, ReplaceComparesVersionsAndKeepsEveryByte) {
  StoredFile file;
  // A missing file reads as kNotFound and leaves version 0, the value that Replace treats as
  // absent.
  EXPECT_EQ(store_->Read("t.db", &file), StoreResult::kNotFound);
  EXPECT_EQ(file.version, 0u);
  // Ten bytes: the nine written characters plus the literal's terminating NUL, so the value holds
  // two NULs, a lone CR and two high bytes; the pointer-and-length constructor keeps them, whereas
  // a C string would end at the first NUL after "a\tb\r".
  const std::string bytes("a\tb\r\0\xff\xfe\r\n", 10);
  uint64_t v1 = 0;
  // Expected version 0 succeeds only because the file is absent; v1 receives the version the store
  // assigned.
  ASSERT_EQ(store_->Replace("t.db", bytes, 0, &v1), StoreResult::kOk);
  ASSERT_EQ(store_->Read("t.db", &file), StoreResult::kOk);
  EXPECT_EQ(file.bytes, bytes);
  EXPECT_EQ(file.version, v1);
  EXPECT_NE(v1, 0u);
  // Creating again, or replacing from an older version, is refused.
  EXPECT_EQ(store_->Replace("t.db", "x", 0, nullptr), StoreResult::kVersionChanged);
  uint64_t v2 = 0;
  // Replacing from the current v1 succeeds and yields a different v2; repeating the call with the
  // now stale v1 is refused and leaves "second" in place.
  ASSERT_EQ(store_->Replace("t.db", "second", v1, &v2), StoreResult::kOk);
  EXPECT_NE(v2, v1);
  EXPECT_EQ(store_->Replace("t.db", "lost", v1, nullptr), StoreResult::kVersionChanged);
  EXPECT_EQ(Bytes("t.db"), "second");
  // kAnyVersion replaces regardless of version; an empty content still leaves an existing, empty
  // file that Read finds with kOk.
  ASSERT_EQ(store_->Replace("t.db", "", kAnyVersion, nullptr), StoreResult::kOk);
  ASSERT_EQ(store_->Read("t.db", &file), StoreResult::kOk);
  EXPECT_EQ(file.bytes, "");
}

// Append adds its line end "\r\n" in front of the row only when the file's last byte ends no line:
// "head" becomes "head\r\nrow\r", while "head\r", "head\r\n", an empty file or no file get the row
// as is.
TEST_P(StateStoreContract, AppendEndsAnUnterminatedLastLineFirst) {
  struct Case {
    const char* before;  // null: no file
    const char* expected;
  } cases[] = {
      {nullptr, "row\r"},
      {"", "row\r"},
      {"head\r", "head\rrow\r"},
      {"head\r\n", "head\r\nrow\r"},
      {"head", "head\r\nrow\r"},
  };
  for (const Case& c : cases) {
    // The result is ignored: before the first case there is no file, and kNotFound is as good as
    // kOk here.
    store_->Remove("a.db");
    if (c.before) {
      ASSERT_EQ(store_->Replace("a.db", c.before, kAnyVersion, nullptr), StoreResult::kOk);
    }
    uint64_t version = 0;
    ASSERT_EQ(store_->Append("a.db", "row\r", "\r\n", &version), StoreResult::kOk);
    StoredFile file;
    store_->Read("a.db", &file);
    EXPECT_EQ(file.bytes, c.expected) << (c.before ? c.before : "(none)");
    // Append reports the version it produced, which must match what a following Read sees.
    EXPECT_EQ(file.version, version);
  }
}

// Rename refuses an existing target with kExists and leaves both files untouched, and a second
// Remove of the same file reports kNotFound.
TEST_P(StateStoreContract, RenameNeverReplacesAndRemoveReportsMissing) {
  ASSERT_EQ(store_->Replace("from.db", "F", kAnyVersion, nullptr), StoreResult::kOk);
  ASSERT_EQ(store_->Replace("to.db", "T", kAnyVersion, nullptr), StoreResult::kOk);
  EXPECT_EQ(store_->Rename("from.db", "to.db"), StoreResult::kExists);
  EXPECT_EQ(Bytes("from.db"), "F");
  EXPECT_EQ(Bytes("to.db"), "T");
  EXPECT_EQ(store_->Rename("missing.db", "new.db"), StoreResult::kNotFound);
  ASSERT_EQ(store_->Remove("to.db"), StoreResult::kOk);
  EXPECT_EQ(store_->Remove("to.db"), StoreResult::kNotFound);
  ASSERT_EQ(store_->Rename("from.db", "to.db"), StoreResult::kOk);
  EXPECT_EQ(Bytes("to.db"), "F");
  StoredFile gone;
  EXPECT_EQ(store_->Read("from.db", &gone), StoreResult::kNotFound);
}

// List gives the sorted bare names of the files directly in one folder, so "Carts/sub/c" and
// "Cartsx" (a shared prefix, not a subfolder) are left out; ListAll gives the full paths of
// everything below, subfolders included.
TEST_P(StateStoreContract, ListsOneFolderOrAllBelowIt) {
  for (const char* path : {"Carts/b", "Carts/a", "Carts/sub/c", "top.db", "Cartsx"}) {
    // An empty line end makes Append create each file holding just "x".
    ASSERT_EQ(store_->Append(path, "x", "", nullptr), StoreResult::kOk) << path;
  }
  std::vector<std::string> names;
  ASSERT_EQ(store_->List("Carts", &names), StoreResult::kOk);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(store_->ListAll("Carts/", &names), StoreResult::kOk);
  EXPECT_EQ(names, (std::vector<std::string>{"Carts/a", "Carts/b", "Carts/sub/c"}));
  // The empty folder lists only top-level files: "Carts" is a folder, so it is not among the
  // names.
  ASSERT_EQ(store_->List("", &names), StoreResult::kOk);
  EXPECT_EQ(names, (std::vector<std::string>{"Cartsx", "top.db"}));
  // An unknown folder is no error: kOk with an empty list.
  ASSERT_EQ(store_->List("Nowhere", &names), StoreResult::kOk);
  EXPECT_TRUE(names.empty());
  std::vector<uint64_t> versions;
  // One version per requested path, in request order, with 0 for a path that has no file.
  ASSERT_EQ(store_->Versions({"Carts/a", "nothing", "top.db"}, &versions), StoreResult::kOk);
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_NE(versions[0], 0u);
  EXPECT_EQ(versions[1], 0u);
  EXPECT_NE(versions[2], 0u);
}

// Four threads add one to a counter file under the lock: no update is lost.
TEST_P(StateStoreContract, LockedReadModifyWriteLosesNothing) {
  // Four threads each add one 25 times, so "100" at the end shows that no update was lost.
  ASSERT_EQ(store_->Replace("counter", "0", kAnyVersion, nullptr), StoreResult::kOk);
  StateStore* second = OtherHost();
  std::atomic<int> failures{0};
  // Each step reads under the lock and writes back with the version it read, so any write slipping
  // in between would turn into a kVersionChanged failure instead of a silent overwrite.
  auto work = [&](StateStore* store) {
    for (int i = 0; i < 25; ++i) {
      StoreLock lock(*store, {"counter"});
      StoredFile file;
      // A lock not held or a failed read counts as a failure and skips the write, so the final
      // count would also fall short.
      if (!lock.Held() || store->Read("counter", &file) != StoreResult::kOk) {
        ++failures;
        continue;
      }
      std::string next = std::to_string(std::stoi(file.bytes) + 1);
      if (store->Replace("counter", next, file.version, nullptr) != StoreResult::kOk) ++failures;
    }
  };
  std::vector<std::thread> threads;
  // Odd-numbered threads use the second host, even-numbered ones store_; with the folder backend
  // both are the same store.
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t % 2 ? second : store_.get());
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Bytes("counter"), "100");
}

// Two threads each hold one name and want the other's: one is refused, and
// neither hangs.
TEST_P(StateStoreContract, CrossedLocksAreRefusedNotHung) {
  StateStore* second = OtherHost();
  std::atomic<int> holding{0};
  std::atomic<int> refused{0};
  // Each thread takes its first name, then spins until both threads hold theirs, so the two
  // requests for the other's name truly cross.
  auto work = [&](StateStore* store, const char* first, const char* then) {
    StoreLock outer(*store, {first});
    // An ASSERT inside the lambda ends only this thread's work, not the test.
    ASSERT_TRUE(outer.Held());
    ++holding;
    while (holding.load() < 2) std::this_thread::sleep_for(1ms);
    StoreLock inner(*store, {then});
    // The test needs at least one refusal; it does not check what the other inner lock got.
    if (inner.Result() == StoreResult::kDeadlock) ++refused;
  };
  std::thread a(work, store_.get(), "a", "b");
  std::thread b(work, second, "b", "a");
  a.join();
  b.join();
  EXPECT_GE(refused.load(), 1);
}

// Plain factory functions wrapped as BackendFactory, one per instantiation below.
std::unique_ptr<StoreBackend> MakeFolder() { return std::make_unique<FolderBackend>(); }
std::unique_ptr<StoreBackend> MakePg() { return std::make_unique<PgBackend>(); }

INSTANTIATE_TEST_SUITE_P(Folder, StateStoreContract, ::testing::Values(BackendFactory(MakeFolder)));
INSTANTIATE_TEST_SUITE_P(Sql, StateStoreContract, ::testing::Values(BackendFactory(MakePg)));

// Another program's write gives a new version, even with the same length.
TEST(FolderStore, VersionFollowsAWriteByAnotherProgram) {
  char pattern[] = "/tmp/vantix-store-XXXXXX";
  std::string folder = ::mkdtemp(pattern);
  FolderStore store(folder);
  uint64_t before = 0;
  ASSERT_EQ(store.Replace("f", "same", kAnyVersion, &before), StoreResult::kOk);
  std::ofstream(folder + "/f", std::ios::binary | std::ios::trunc) << "SAME";
  StoredFile file;
  ASSERT_EQ(store.Read("f", &file), StoreResult::kOk);
  EXPECT_EQ(file.bytes, "SAME");
  EXPECT_NE(file.version, before);
  // A Replace expecting the version from before the outside write is refused.
  EXPECT_EQ(store.Replace("f", "lost", before, nullptr), StoreResult::kVersionChanged);
  std::filesystem::remove_all(folder);
}

// ---- the PostgreSQL backend as several hosts see it ----

class PgStoreSql : public ::testing::Test {
 protected:
  // Each test gets its own database; an empty connection string means it could not be made.
  void SetUp() override {
    if (!PgAvailable()) GTEST_SKIP() << "no PostgreSQL server";
    conninfo_ = FreshPgDatabase(*TestDatabases().pg, "vantix_store");
    ASSERT_FALSE(conninfo_.empty());
  }
  // Opens another host on the same database; the EXPECT records a failure and the caller checks
  // for null.
  std::unique_ptr<PgStore> Open() {
    std::string error;
    std::unique_ptr<PgStore> store = PgStore::Open(conninfo_, &error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  std::string conninfo_;
};

// A copy cached by one host goes stale when another host changes the file,
// and only then.
TEST_F(PgStoreSql, ChangeOnOneHostMakesTheOthersCopyStale) {
  std::unique_ptr<PgStore> one = Open(), two = Open();
  ASSERT_TRUE(one && two);
  // Both hosts' listeners must be up before the first write, so that host two can learn of host
  // one's later changes.
  ASSERT_TRUE(Eventually([&] { return one->ListenerConnected() && two->ListenerConnected(); }));
  ASSERT_EQ(one->Replace("t.db", "v1", kAnyVersion, nullptr), StoreResult::kOk);
  // Host two caches its copy.
  uint64_t stamp = two->Stamp();
  StoredFile copy;
  ASSERT_EQ(two->Read("t.db", &copy), StoreResult::kOk);
  ASSERT_TRUE(Eventually([&] { return two->IsCurrent("t.db", copy.version, stamp); }));
  // A change to another file leaves it current.
  ASSERT_EQ(one->Replace("other.db", "x", kAnyVersion, nullptr), StoreResult::kOk);
  // Gives a change notice for other.db time to arrive, so a wrong staleness of t.db would show in
  // the next check.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(two->IsCurrent("t.db", copy.version, stamp));
  // An Append to t.db itself must make host two's copy stale within the five seconds.
  ASSERT_EQ(one->Append("t.db", "more", "", nullptr), StoreResult::kOk);
  EXPECT_TRUE(Eventually([&] { return !two->IsCurrent("t.db", copy.version, stamp); }));
}

// The server gone: operations fail by name, every copy is stale; back: all
// works again without a restart of the host.
TEST_F(PgStoreSql, ServerOutageFailsByNameAndRecovers) {
  // A separate server this test may stop and start, so the shared test server stays up.
  PgTestServer server;
  if (!server.Running()) GTEST_SKIP() << "no private PostgreSQL server: " << server.Failure();
  std::string conninfo = FreshPgDatabase(server, "vantix_store");
  std::string error;
  std::unique_ptr<PgStore> store = PgStore::Open(conninfo, &error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(Eventually([&] { return store->ListenerConnected(); }));
  uint64_t stamp = store->Stamp();
  StoredFile copy;
  // The version goes straight into copy.version; that cached version is judged after the outage.
  ASSERT_EQ(store->Replace("t.db", "v1", kAnyVersion, &copy.version), StoreResult::kOk);
  const uint64_t cached = copy.version;
  server.Stop();
  EXPECT_TRUE(Eventually([&] { return !store->IsCurrent("t.db", cached, stamp); }));
  StoreResult read = store->Read("t.db", &copy);
  // Either failure name is accepted for an operation while the server is down.
  EXPECT_TRUE(read == StoreResult::kUnavailable || read == StoreResult::kConnectionLost)
      << StoreResultName(read);
  StoreResult write = store->Append("t.db", "lost", "", nullptr);
  EXPECT_TRUE(write == StoreResult::kUnavailable || write == StoreResult::kConnectionLost)
      << StoreResultName(write);
  {
    // A lock cannot be had while the server is down; the inner scope ends this StoreLock before
    // the restart.
    StoreLock lock(*store, {"t.db"});
    EXPECT_FALSE(lock.Held());
  }
  // The same store object is used after the restart; no new Open happens.
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(Eventually([&] { return store->ListenerConnected(); }));
  // The copy read before the outage stays stale; a fresh one is current.
  EXPECT_FALSE(store->IsCurrent("t.db", cached, stamp));
  // The file reads "v12", "v1" plus this "2", so the Append of "lost" during the outage left
  // nothing behind.
  ASSERT_EQ(store->Append("t.db", "2", "", nullptr), StoreResult::kOk);
  // A fresh stamp before the fresh read, in the same order as before the outage.
  stamp = store->Stamp();
  ASSERT_EQ(store->Read("t.db", &copy), StoreResult::kOk);
  EXPECT_EQ(copy.bytes, "v12");
  EXPECT_TRUE(Eventually([&] { return store->IsCurrent("t.db", copy.version, stamp); }));
  StoreLock lock(*store, {"t.db"});
  EXPECT_TRUE(lock.Held());
  EXPECT_STREQ(StoreResultName(StoreResult::kUnavailable), "store unavailable");
  EXPECT_STREQ(StoreResultName(StoreResult::kConnectionLost), "connection lost");
}

// A host that dies holding a lock releases it with its connection.
TEST_F(PgStoreSql, DeadHostReleasesItsLocks) {
  // The pipe carries one byte from the child, 'y' or 'n', telling whether it got the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child opens its own PgStore and connection, takes the lock, reports, then pauses until it
  // is killed; _exit skips the test framework's exit handling in the child.
  pid_t child = ::fork();
  if (child == 0) {
    std::string error;
    std::unique_ptr<PgStore> store = PgStore::Open(conninfo_, &error);
    if (!store) ::_exit(1);
    StoreLock lock(*store, {"cart/42"});
    char held = lock.Held() ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char held = 0;
  // Blocks until the child has reported, so the lock is taken before the waiter starts.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  std::unique_ptr<PgStore> store = Open();
  std::atomic<bool> got{false};
  // The waiter's StoreLock must not be granted while the child lives: after 300 ms it still must
  // not hold the lock, and it is expected to get it only once the child is killed.
  std::thread waiter([&] {
    StoreLock lock(*store, {"cart/42"});
    got = lock.Held();
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(got.load()) << "the lock was granted while the other host held it";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The join returns once the waiter has the lock, which needs the dead child's connection to be
  // gone.
  waiter.join();
  EXPECT_TRUE(got.load());
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace

namespace {

// Which engine files a shared store keeps, and under which path.
TEST(StatePaths, WorkingFolderFilesButNotTheHostsOwn) {
  // The working folder itself is outside: it names no file within it.
  std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    const char* storePath;  // null: outside the working folder
    bool shared;
  } cases[] = {
      {"Globals/rows.db", "Globals/rows.db", true},
      {cwd + "/Globals/./x/../rows.db", "Globals/rows.db", true},
      {"./SandBoxes/shop/Users.db", "SandBoxes/shop/Users.db", true},
      {"Orders//1001", "Orders/1001", true},
      {"vantix.ini", "vantix.ini", false},
      {"ErrorMessages.db", "ErrorMessages.db", false},
      {"SandBoxes/shop/SandBoxPrefs", "SandBoxes/shop/SandBoxPrefs", false},
      {"Browser Info.txt", "Browser Info.txt", false},
      {"Triggers.db", "Triggers.db", false},
      {"../elsewhere/rows.db", nullptr, false},
      {"/tmp", nullptr, false},
      {cwd, nullptr, false},
  };
  // StorePathFor says whether a path lies inside the working folder and gives its normalized
  // relative form, e.g. cwd + "/Globals/./x/../rows.db" becomes "Globals/rows.db" and
  // "Orders//1001" becomes "Orders/1001".
  for (const Case& c : cases) {
    std::string storePath;
    bool inside = StorePathFor(c.path, &storePath);
    EXPECT_EQ(inside, c.storePath != nullptr) << c.path;
    // Sharing is checked only for paths inside; the host's own files, such as vantix.ini and
    // SandBoxPrefs, stay unshared.
    if (!inside || !c.storePath) continue;
    EXPECT_EQ(storePath, c.storePath) << c.path;
    EXPECT_EQ(IsSharedStateFile(storePath), c.shared) << c.path;
  }
}

}  // namespace
