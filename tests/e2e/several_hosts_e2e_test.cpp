// Three engine processes, each with its own working folder, sharing their
// tables in one PostgreSQL state store: what one host writes every host
// reads, and a table's write lock holds across all of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/sql_test_databases.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"
#include "store/pg_store.h"

namespace {

// Three hosts with two clients each and ten rounds per client make 3 × 2 × 10 = 60 appends and 60
// counter increments, the totals every host is checked against below.
constexpr int kHosts = 3;
constexpr int kClientsPerHost = 2;
constexpr int kRoundsPerClient = 10;

// The headers end at the first blank line; when no blank line is found the whole output is taken
// as the body.
std::string Body(const FastCgiResult& result) {
  std::string::size_type end = result.stdoutBytes.find("\r\n\r\n");
  return end == std::string::npos ? result.stdoutBytes : result.stdoutBytes.substr(end + 4);
}

void StartHost(EngineProcess& host, const std::string& conninfo) {
  std::ofstream(host.engineDir() + "/vantix.ini")
      << WithEngineAccount("Preference\tValue\nInterpretAll\tT\nAutoCommit\tT\n"
                           "RequestThreads\t4\nStateStore\t" + conninfo + "\n");
  std::filesystem::create_directories(host.engineDir() + "/Globals");
  std::ofstream(host.siteDir() + "/append.html")
      << "[append db=^rows.db]H=[h]&N=[n][/append]ok";
  // The exclusive lock spans the lookup of N and the replace of row c, so no other host's
  // count.html can change the counter between the read and the write; without it concurrent
  // increments would overwrite each other and the counter would end below 60.
  std::ofstream(host.siteDir() + "/count.html")
      << "[exclusivelock db=^counter.db][replace db=^counter.db&eqKdata=c]N=[math][lookup "
         "db=^counter.db&value=c&lookInField=K&returnField=N]+1[/math][/replace]"
         "[/exclusivelock]ok";
  // Lists every row with N >= 0 as "H-N," (max=1000 is well above the 60 rows expected), then "|"
  // and the counter's value.
  std::ofstream(host.siteDir() + "/list.html")
      << "[search db=^rows.db&Ntype=num&geNdata=0&max=1000][founditems][H]-[N],[/founditems]"
         "[/search]|[lookup db=^counter.db&value=c&lookInField=K&returnField=N]";
  ASSERT_TRUE(host.Start()) << host.Error();
}

// The tables the pages use, put into the store before any host starts: an
// empty rows table and a counter at 0, both in the globals folder.
void SeedStore(const std::string& conninfo) {
  std::string error;
  std::unique_ptr<PgStore> seed = PgStore::Open(conninfo, &error);
  ASSERT_TRUE(seed) << error;
  // kAnyVersion writes without a version check; the rows table is only its header, and records end
  // in "\r".
  ASSERT_EQ(seed->Replace("Globals/rows.db", "H\tN\r", kAnyVersion, nullptr), StoreResult::kOk);
  ASSERT_EQ(seed->Replace("Globals/counter.db", "K\tN\rc\t0\r", kAnyVersion, nullptr),
            StoreResult::kOk);
}

TEST(SeveralHostsE2E, AppendsFromThreeHosts) {
  if (!PgAvailable()) GTEST_SKIP() << "no PostgreSQL server";
  std::string conninfo = FreshPgDatabase(*TestDatabases().pg, "vantix_hosts");
  ASSERT_FALSE(conninfo.empty());
  SeedStore(conninfo);
  // ASSERTs inside SeedStore return only from SeedStore, so the test checks for a fatal failure
  // here to stop before starting any host.
  if (::testing::Test::HasFatalFailure()) return;
  EngineProcess hosts[kHosts];
  for (EngineProcess& host : hosts) StartHost(host, conninfo);

  std::atomic<int> failures{0};
  std::vector<std::string> problems(kHosts * kClientsPerHost);
  std::vector<std::thread> clients;
  for (int h = 0; h < kHosts; ++h) {
    for (int c = 0; c < kClientsPerHost; ++c) {
      // h and c are copied so each thread keeps its own pair; hosts, failures and problems are
      // shared by reference.
      clients.emplace_back([&, h, c] {
        for (int round = 0; round < kRoundsPerClient; ++round) {
          // n runs 0..19 per host with no overlap between its two clients, so each "h-n" row is
          // unique: client 1, round 3 on host 2 appends row "2-13".
          int n = c * kRoundsPerClient + round;
          std::string query = "h=" + std::to_string(h) + "&n=" + std::to_string(n);
          for (const char* page : {"/append.html", "/count.html"}) {
            FastCgiResult result =
                SendFastCgi(hosts[h].socketPath(), LocalPageRequest(hosts[h].siteDir(), page, query), 20000);
            if (!result.completed || Body(result) != "ok") {
              ++failures;
              // Each client writes only its own slot, so the slots need no lock; a later failure
              // of the same client replaces an earlier one.
              problems[h * kClientsPerHost + c] = page + (": " + result.error + Body(result));
            }
          }
        }
      });
    }
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(failures.load(), 0) << problems[0] << problems[1] << problems[2] << problems[3];

  const int total = kHosts * kClientsPerHost * kRoundsPerClient;
  // The list page ends with "|60" once every increment has reached this host.
  const std::string counter = "|" + std::to_string(total);
  for (EngineProcess& host : hosts) {
    // Another host's last change reaches this one with its announcement, a
    // moment after the write; wait for it (bounded) before judging.
    std::string body;
    // Up to 100 tries 50 ms apart (about 5 s) until the counter reads 60 and at least 60 rows are
    // listed.
    for (int i = 0; i < 100; ++i) {
      FastCgiResult result =
          SendFastCgi(host.socketPath(), LocalPageRequest(host.siteDir(), "/list.html"), 20000);
      ASSERT_TRUE(result.completed) << result.error;
      body = Body(result);
      if (body.ends_with(counter) && std::count(body.begin(), body.end(), ',') >= total) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Rows hold only digits and dashes, so the last "|" separates them from the counter.
    std::string::size_type bar = body.rfind('|');
    ASSERT_NE(bar, std::string::npos) << body;
    EXPECT_EQ(body.substr(bar + 1), std::to_string(total)) << "counter on " << host.engineDir();
    std::map<std::string, int> seen;
    std::string rows = body.substr(0, bar);
    for (std::string::size_type at = 0, comma; (comma = rows.find(',', at)) != std::string::npos;
         at = comma + 1) {
      ++seen[rows.substr(at, comma - at)];
    }
    // 60 distinct rows, each seen exactly once below, mean no append was lost or applied twice.
    EXPECT_EQ(static_cast<int>(seen.size()), total) << body;
    for (int h = 0; h < kHosts; ++h) {
      for (int n = 0; n < kClientsPerHost * kRoundsPerClient; ++n) {
        std::string row = std::to_string(h) + "-" + std::to_string(n);
        EXPECT_EQ(seen[row], 1) << row << " on host " << host.engineDir();
      }
    }
  }
  for (EngineProcess& host : hosts) EXPECT_EQ(host.Stop(), kCleanEnd) << host.ErrorOutput();
}

// The store's server stops under a running host: its pages report the store
// by name and the host goes on; once the server is back the pages work again
// and nothing written before is lost.
TEST(SeveralHostsE2E, StoreOutageIsReportedAndOutlived) {
  // A server of the test's own, which it can stop and start, unlike the shared TestDatabases one.
  PgTestServer server;
  if (!server.Installed()) GTEST_SKIP() << "no PostgreSQL server";
  ASSERT_TRUE(server.Running()) << server.Failure();
  std::string conninfo = FreshPgDatabase(server, "vantix_outage");
  ASSERT_FALSE(conninfo.empty());
  SeedStore(conninfo);
  if (::testing::Test::HasFatalFailure()) return;
  EngineProcess host;
  StartHost(host, conninfo);
  auto page = [&](const char* name, const std::string& query) {
    FastCgiResult result =
        SendFastCgi(host.socketPath(), LocalPageRequest(host.siteDir(), name, query), 20000);
    EXPECT_TRUE(result.completed) << result.error;
    return Body(result);
  };
  ASSERT_EQ(page("/append.html", "h=0&n=1"), "ok");
  server.Stop();
  // Either page may carry the message; the append of n=2 made during the outage must not appear in
  // the list afterwards.
  std::string during = page("/append.html", "h=0&n=2") + page("/list.html", "");
  EXPECT_NE(during.find("State store unavailable"), std::string::npos) << during;
  ASSERT_TRUE(server.Start());
  std::string after;
  // Retries every 100 ms for up to about 10 s while the restarted server begins accepting
  // connections.
  for (int i = 0; i < 100 && after != "ok"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = page("/append.html", "h=0&n=3");
  }
  EXPECT_EQ(after, "ok");
  // Only rows 0-1 and 0-3 survive, and count.html never ran, so the counter keeps its seeded 0.
  EXPECT_EQ(page("/list.html", ""), "0-1,0-3,|0");
  EXPECT_EQ(host.Stop(), kCleanEnd) << host.ErrorOutput();
}

}  // namespace
