// The STATUS command while a page is held open: the page is listed as in
// flight with its template in each format, with its URL's password masked.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "../support/local_server.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace {

// One output format under test: the query that selects it, the exact Content-type the headers must
// carry, and regexes that must each match somewhere in the body.
struct FormatCase {
  const char* query;
  const char* contentType;
  std::vector<std::string> patterns;  // regexes, each found in the body
};

TEST(StatusE2E, ListsAHeldPageInEachFormat) {
  // held.html connects to this peer and sends to it. The test waits on AwaitAsked before querying
  // and calls Release only after all the STATUS queries, so the page stays in flight while STATUS
  // runs.
  SilentPeer peer;
  EngineProcess folder;
  std::string site = folder.siteDir(), engineDir = folder.engineDir();
  // Four request threads let STATUS be served while one thread runs held.html; the expected
  // in-flight count of 2 is the held page plus the STATUS request itself.
  WriteTestFile(engineDir + "/vantix.ini",
                WithEngineAccount("Preference\tValue\nRequestThreads\t4\n"));
  // One enabled trigger due in 2099 gives the expected triggers enabled 1 and the nextDue value.
  WriteTestFile(engineDir + "/Triggers.db",
                "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\n"
                "T\tTIME\t03:00\t2099/01/01 03:00:00\thttp://127.0.0.1:9/\t\n");
  // A single queued file gives mail waiting files 1; no problem files are written, so that count
  // is 0.
  WriteTestFile(engineDir + "/EMailFolder/one.msg", "queued");
  WriteTestFile(site + "/held.html",
                "HAS_VANTIX_TAGS [tcpconnect host=127.0.0.1&port=" + std::to_string(peer.port()) +
                    "&timeout=60][tcpsend]hi\n[/tcpsend][/tcpconnect]");
  WriteTestFile(site + "/page.html", "HAS_VANTIX_TAGS page");
  std::string socket = folder.root() + "/own.sock";
  ServingEngine engine(engineDir, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 10000));
  // A page that has already completed makes requestsServed at least 1 and the template cache's
  // misses at least 1 when STATUS runs.
  ASSERT_TRUE(SendFastCgi(socket, LocalPageRequest(site, "/page.html", ""), 10000).completed);

  FastCgiRequest held = LocalPageRequest(site, "/held.html", "password=hunter2&x=1");
  std::string error;
  // StartFastCgi sends the request without waiting for the reply and returns its descriptor, or a
  // negative value with error filled in.
  int heldFd = StartFastCgi(socket, held, &error);
  ASSERT_GE(heldFd, 0) << error;
  ASSERT_TRUE(peer.AwaitAsked());

  // Prefixes every regex metacharacter in the template path with a backslash ($& is the whole
  // match), so the path can be embedded literally in the patterns; for example /t/a.b becomes
  // \/t\/a\.b.
  const std::string heldPath =
      std::regex_replace(site + "/held.html", std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)");
  const FormatCase cases[] = {
      {"command=STATUS",
       "application/json",
       {R"("requestsServed":[1-9])", R"("requestsInFlight":2)",
        R"("busy":true,"page":\{"template":")" + heldPath +
            R"(","url":"/held\.html\?password=\*+&x=1")",
        R"("templates":\{"items":[1-9][0-9]*,"capacity":[0-9]+,"hits":[0-9]+,"misses":[1-9])",
        R"("tables":\{"items":)", R"("searches":\{"items":)",
        R"("mail":\{"waiting":\{"files":1,"oldest":")", R"("problem":\{"files":0\})",
        R"("triggers":\{"enabled":1,"nextDue":"2099/01/01 03:00:00"\})",
        R"("sql":\{"openConnections":0\})", R"("slowestRecentPages":\[\{"template":)"}},
      {"command=STATUS&format=text",
       "text/plain; charset=utf-8",
       {"requests in flight: 2",
        "running " + heldPath + R"( for [0-9.]+ s, url /held\.html\?password=\*+&x=1)",
        R"(templates: [1-9][0-9]* of [0-9]+ items)", "waiting: 1, oldest ",
        "triggers: 1 enabled, next due 2099/01/01 03:00:00", "open SQL connections: 0"}},
      {"command=STATUS&format=prometheus",
       "text/plain; version=0.0.4; charset=utf-8",
       {R"(# TYPE vantix_requests_served_total counter\nvantix_requests_served_total [1-9])",
        "vantix_requests_in_flight 2",
        R"(vantix_request_running_seconds\{thread="[0-9]+",template=")" + heldPath +
            R"("\} [0-9.]+)",
        R"(vantix_cache_hits_total\{cache="templates"\} [0-9]+)",
        R"(vantix_cache_misses_total\{cache="searches"\} [0-9]+)", "vantix_mail_waiting 1",
        "vantix_triggers_enabled 1", "vantix_sql_connections_open 0",
        R"(vantix_start_time_seconds [0-9]+)"}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.query);
    FastCgiResult answer =
        SendFastCgi(socket, LocalPageRequest(site, "/page.html", c.query), 10000);
    ASSERT_TRUE(answer.completed) << answer.error;
    // The headers end at the first blank line, CRLF CRLF, and the body starts 4 bytes after it.
    std::size_t end = answer.stdoutBytes.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    std::string headers = answer.stdoutBytes.substr(0, end),
                body = answer.stdoutBytes.substr(end + 4);
    // The trailing CRLF makes this an exact match on the whole header value, so a content type
    // with extra parameters fails.
    EXPECT_NE(headers.find(std::string("Content-type: ") + c.contentType + "\r\n"),
              std::string::npos)
        << headers;
    for (const std::string& pattern : c.patterns) {
      EXPECT_TRUE(std::regex_search(body, std::regex(pattern))) << pattern << "\n" << body;
    }
    EXPECT_EQ(body.find("hunter2"), std::string::npos) << body;
  }

  peer.Release();
  // Once released, the held request must still run to completion within 20 seconds.
  FastCgiResult late = FinishFastCgi(heldFd, held, 20000);
  ASSERT_TRUE(late.completed) << late.error;
  EXPECT_EQ(engine.Stop(), "exited with status 0");
}

}  // namespace
