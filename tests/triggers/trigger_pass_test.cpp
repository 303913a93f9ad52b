/*
 * Exercises the trigger code end to end: ParseTriggerUrl splits a URL into host, port, Host
 * header, path and secure flag, TriggerRequestBytes turns that into an HTTP/1.0 GET, and
 * FireTrigger sends it and sorts the outcome into a FireResult. HttpRecorder is a local server
 * whose handler stores each request under a mutex, so the test thread can read them after
 * FireTrigger returns. The TriggerPassTest fixture writes a tab-separated trigger table into a
 * work folder, drives time through a clock that returns now_, collects log lines, and reads cells
 * back through the database cache after TriggerTable::RunPass.
 */
#include "triggers/trigger_pass.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "../support/local_server.h"
#include "../support/work_folder.h"
#include "db/db_cache.h"

namespace {

// An HTTP server that records each request and answers with `reply`.
class HttpRecorder {
 public:
  // The handler reads only up to the blank line that ends the headers, so each recorded request is
  // the request line plus headers; the default reply body is "all good".
  explicit HttpRecorder(std::string reply = "HTTP/1.0 200 OK\r\n\r\nall good")
      : server_([this, reply](ServerPeer& peer) {
          std::string request = peer.ReceiveUntil("\r\n\r\n");
          {
            // Requests() copies the vector on the test thread while the handler may be appending,
            // so both sides take mutex_.
            std::lock_guard<std::mutex> hold(mutex_);
            requests_.push_back(request);
          }
          peer.Send(reply);
        }) {}
  int port() const { return server_.port(); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> requests_;
  // Declared last, so it is built after, and destroyed before, the mutex and vector its handler
  // writes to.
  LocalServer server_;
};

TEST(TriggerRequest, UrlsAndRequestBytes) {
  // Each case gives the URL, whether it parses and, if so, the expected parts: the fragment is
  // dropped, the slash after the host is not kept in path, the scheme matches in any case, a
  // "URL:" prefix is accepted, the Host header carries a non-default port, and a URL with no path
  // after the host, or with no scheme, is rejected.
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    long port;
    const char* hostHeader;
    const char* path;
    bool secure;
  } cases[] = {
      {"http://host/a?b=1#top", true, "host", 80, "host", "a?b=1", false},
      {"https://host/", true, "host", 443, "host", "", true},
      {"HTTPS://host/", true, "host", 443, "host", "", true},
      {"URL:http://host:8080/x", true, "host", 8080, "host:8080", "x", false},
      {"http://host", false, "", 0, "", "", false},
      {"host/page", false, "", 0, "", "", false},
  };
  for (const Case& c : cases) {
    TriggerUrl u;
    ASSERT_EQ(ParseTriggerUrl(c.url, &u), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(u.host, c.host) << c.url;
    EXPECT_EQ(u.port, c.port) << c.url;
    EXPECT_EQ(u.hostHeader, c.hostHeader) << c.url;
    EXPECT_EQ(u.path, c.path) << c.url;
    EXPECT_EQ(u.secure, c.secure) << c.url;
  }
  // Building the request puts the slash back before the path, and still sends an Authorization
  // header when user and password are both empty.
  TriggerUrl u;
  ParseTriggerUrl("http://host/a?b=1#top", &u);
  EXPECT_EQ(TriggerRequestBytes(u, "", ""),
            "GET /a?b=1 HTTP/1.0\r\nAuthorization: Basic Og==\r\n"
            "User-Agent: Brightfold Trigger\r\nHost: host\r\n\r\n");
}

TEST(TriggerRequest, FiresAgainstRealServerAndRefusesInjection) {
  HttpRecorder server;
  std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  std::string detail;
  // The default reply body "all good" counts as containing "ALL GOOD", so the good-text check
  // ignores case; user "ann" and password "pw" appear in the first recorded request.
  EXPECT_EQ(FireTrigger(base + "/nightly?x=1", "ALL GOOD", "ann", "pw", {}, &detail),
            FireResult::Good);
  EXPECT_EQ(FireTrigger(base + "/nightly", "missing", "", "", {}, &detail), FireResult::NotGood);
  // A space in the path, or a CR LF that would add a header line, gives BadTarget; like NoTarget
  // below, no request is recorded for it, so the recorder ends with just two.
  EXPECT_EQ(FireTrigger(base + "/a b", "", "", "", {}, &detail), FireResult::BadTarget);
  EXPECT_EQ(FireTrigger(base + "/a\r\nX: [shell]", "", "", "", {}, &detail), FireResult::BadTarget);
  // A URL with nothing after the host is reported as NoTarget rather than BadTarget.
  EXPECT_EQ(FireTrigger("http://127.0.0.1", "", "", "", {}, &detail), FireResult::NoTarget);
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            "GET /nightly?x=1 HTTP/1.0\r\nAuthorization: Basic YW5uOnB3\r\n"  // ann:pw
            "User-Agent: Brightfold Trigger\r\nHost: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\n\r\n");

  LocalServer tls(
      [](ServerPeer& peer) {
        peer.ReceiveUntil("\r\n\r\n");
        peer.Send("HTTP/1.0 200 OK\r\n\r\nsecure");
      },
      true);
  std::string secure = "HTTPS://localhost:" + std::to_string(tls.port()) + "/";
  // With the default options the certificate check makes the call fail; with verifyCertificate off
  // the same exchange reaches the body and matches "secure".
  EXPECT_EQ(FireTrigger(secure, "secure", "", "", {}, &detail), FireResult::Failed);
  FireOptions unchecked;
  unchecked.verifyCertificate = false;
  EXPECT_EQ(FireTrigger(secure, "secure", "", "", unchecked, &detail), FireResult::Good);

  // This server reads but never replies, so with timeoutSeconds at 1 the call gives up and reports
  // Failed instead of waiting on.
  LocalServer silent([](ServerPeer& peer) { peer.ReceiveUntil("never"); });
  FireOptions quick;
  quick.timeoutSeconds = 1;
  EXPECT_EQ(FireTrigger("http://127.0.0.1:" + std::to_string(silent.port()) + "/", "", "", "",
                        quick, &detail),
            FireResult::Failed);
}

class TriggerPassTest : public ::testing::Test {
 protected:
  TriggerPassTest() : path_((work_.Path() / "Triggers.db").string()) {
    // RunPass takes its time from this clock, so a test moves time by assigning now_.
    settings_.clock = [this] { return now_; };
    settings_.log = [this](const std::string& line) { log_.push_back(line); };
    settings_.defaultTimeoutSeconds = 2;
  }
  // The destructor body runs before the members are destroyed, so the databases are flushed while
  // work_ still holds the file.
  ~TriggerPassTest() override { FlushAllDatabases(); }
  void WriteTable(const std::vector<std::string>& rows) {
    // The first line names the columns; rows end with CR and cells are split by tabs, and Cell's
    // record 0 is the first row after this header.
    std::string text = "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\tUser\tPass\r";
    for (const std::string& r : rows) text += r + "\r";
    WorkFolder::Write(path_.c_str(), text);
  }
  // Opens the table through the database cache under a read lock and returns an empty string when
  // the table cannot be opened or the cell is missing.
  std::string Cell(std::int64_t record, const char* name) {
    DBLocker locker(DatabaseCache());
    FileTable* t = OpenDatabaseByPath(locker, path_.c_str(), RwLock::kRead, nullptr);
    const char* v = t ? t->GetCellByName(record, name) : nullptr;
    return v ? v : "";
  }

  WorkFolder work_;
  std::string path_;
  Moment now_{2026, 3, 7, 10, 15, 0};
  std::vector<std::string> log_;
  TriggerPassSettings settings_;
};

TEST_F(TriggerPassTest, FiresDueRowsAndWritesTheirNextMomentToTheFile) {
  HttpRecorder server;
  std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  // Schedules list year, month, day, hour, minute and second, with * as any: "* * * 3 0 0" is
  // 03:00:00 each day and "2030 1 1 0 0 0" one moment. Rows 0 and 1 are due (no NextExecute, or a
  // past one), row 2 is not yet, row 3 is disabled, row 4 is another trigger kind and row 5 has
  // too few fields.
  WriteTable({
      "T\tTIME\t* * * 3 0 0\t\t" + url + "/daily\tgreat\tu\tp",
      "T\ttime\t2030 1 1 0 0 0\t2026/03/07 10:00:00\t" + url + "/once\t\t\t",
      "T\tTIME\t* * * * * 0\t2026/03/07 11:00:00\t" + url + "/later\t\t\t",
      "F\tTIME\t* * * * * *\t\t" + url + "/off\t\t\t",
      "T\tOTHER\t* * * * * *\t\t" + url + "/other\t\t\t",
      "T\tTIME\t* * *\t\t" + url + "/malformed\t\t\t",
  });
  TriggerTable table(path_);
  // The count is of due rows, 3 here: the two fired rows and the malformed one, which is counted
  // but not fired.
  EXPECT_EQ(table.RunPass(settings_), 3);
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET /daily HTTP/1.0\r\n", 0), 0u);
  EXPECT_EQ(requests[1].rfind("GET /once HTTP/1.0\r\n", 0), 0u);
  // From 10:15 on 03/07 the next 03:00:00 falls on the following day.
  EXPECT_EQ(Cell(0, "NextExecute"), "2026/03/08 03:00:00");
  // After firing, row 1 is disabled while NextExecute holds its 2030 moment.
  EXPECT_EQ(Cell(1, "Enable"), "F");
  EXPECT_EQ(Cell(1, "NextExecute"), "2030/01/01 00:00:00");
  // Row 2 was not due, so its cell is left as written.
  EXPECT_EQ(Cell(2, "NextExecute"), "2026/03/07 11:00:00");
  std::string file = WorkFolder::Read(path_.c_str());
  EXPECT_NE(file.find("2026/03/08 03:00:00"), std::string::npos);  // committed
  // Row 0's reply lacked its good text; the malformed row is due at every
  // pass but reported once and never fired.
  EXPECT_EQ(table.RunPass(settings_), 1);
  EXPECT_EQ(server.Requests().size(), 2u);
  int malformed = 0, notGood = 0;
  for (const std::string& line : log_) {
    malformed += line.find("malformed schedule") != std::string::npos;
    notGood += line.find("without the good text") != std::string::npos;
  }
  EXPECT_EQ(malformed, 1);
  EXPECT_EQ(notGood, 1);

  now_ = {2026, 3, 8, 3, 0, 0};
  // At 03:00 on 03/08 rows 0, 2 and the malformed row are due; each next moment is strictly later
  // than now, so row 0 moves a day and row 2, due each minute at second 0, moves to 03:01:00.
  EXPECT_EQ(table.RunPass(settings_), 3);
  EXPECT_EQ(Cell(0, "NextExecute"), "2026/03/09 03:00:00");
  EXPECT_EQ(Cell(2, "NextExecute"), "2026/03/08 03:01:00");
}

// With no file at the path, a pass counts nothing and logs nothing.
TEST_F(TriggerPassTest, MissingTableDoesNothing) {
  TriggerTable table(path_ + ".missing");
  EXPECT_EQ(table.RunPass(settings_), 0);
  EXPECT_TRUE(log_.empty());
}

}  // namespace
