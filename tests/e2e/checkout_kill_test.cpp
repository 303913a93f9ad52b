// Checkout traffic against the real engine, killed with SIGKILL at random
// moments and restarted on the same folder: carts, orders and the mail queue
// must come through every kill whole, and every purchase a client saw
// succeed must keep its order and get its confirmation mail. Triggers fire
// beside it: one every second, and one-time rows due at random moments of
// each round; the trigger table must parse after every kill, and no one-time
// trigger may be switched off unfired or fire twice but for a kill.
//
// VANTIX_CHECKOUT_KILL_ROUNDS sets the number of rounds (default 12; the long
// run is 1000) and VANTIX_CHECKOUT_KILL_SEED the seed (default: the time).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/local_server.h"
#include "../support/smtp_recorder.h"
#include "commerce/field_crypto.h"
#include "commerce/order_file.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"
#include "system_log_capture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kClients = 3;
// Purchases stop while this many confirmations wait in the queue: the mail
// thread sends one a second, and the final drain stays short.
constexpr int kMaxQueued = 3;

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Plain names in `folder` (temporaries begin with a dot).
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) {
    std::string name = e.path().filename();
    if (!name.empty() && name[0] != '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RecipientOf(const std::string& order) { return "o" + order + "@shop.example"; }

const char kTriggerHeader[] = "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\tUser\tPass";

// The local moment `ahead` from now as trigger rows store it.
std::string MomentAhead(std::chrono::milliseconds ahead) {
  std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

// The rows of a trigger table by URL path ("/tick", "/once3"), each its
// cells; problems go to `failures`.
std::map<std::string, std::vector<std::string>> TriggerRows(const std::string& text,
                                                            std::vector<std::string>* failures) {
  std::map<std::string, std::vector<std::string>> rows;
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c != '\r' && c != '\n') {
      line += c;
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty() || text.empty() || lines.empty() || lines[0] != kTriggerHeader) {
    failures->push_back("the trigger table does not parse: '" + text + "'");
    return rows;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> cells;
    std::istringstream split(lines[i]);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    std::size_t path = cells.size() > 4 ? cells[4].find('/', 7) : std::string::npos;
    if (cells.size() < 5 || cells.size() > 8 || path == std::string::npos ||
        (!cells[3].empty() && cells[3].size() != 19) ||
        !rows.emplace(cells[4].substr(path), cells).second)
      failures->push_back("trigger row '" + lines[i] + "' is damaged or doubled");
  }
  return rows;
}

// What the clients saw, shared by the client threads of all rounds.
struct Ledger {
  std::mutex lock;
  std::set<std::string> cartNumbers;             // every number the engine handed out
  std::map<std::string, std::size_t> purchased;  // order seen to succeed -> its item count
  std::vector<std::string> problems;             // answers that were complete but wrong

  void Problem(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    problems.push_back(text);
  }
};

class CheckoutKillSlow : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = folder_.siteDir();
    engine_ = folder_.engineDir();
    std::ofstream(engine_ + "/vantix.ini", std::ios::binary) << WithEngineAccount(
        "Preference\tValue\nInterpretAll\tT\nPOPMailServer\t127.0.0.1\nMailSMTPPort\t" +
        std::to_string(smtp_.port()) + "\nEMailSeconds\t1\nRequestThreads\t4\n");
    fs::create_directories(site_ + "/ShoppingCarts");
    fs::create_directories(site_ + "/Orders");
    triggerUrl_ = "http://127.0.0.1:" + std::to_string(http_.port());
    std::ofstream(engine_ + "/Triggers.db", std::ios::binary)
        << kTriggerHeader << "\nT\tTIME\t* * * * * *\t\t" << triggerUrl_ << "/tick\t\t\t\n";
    Site("products.db", "SKU\tprice\ttaxable\nP1\t12.50\tT\nP2\t3.20\tF\nP3\t99\tT\n");
    Site("new.html", "[cart]");
    const std::string c = "[formvariables name=c][value][/formvariables]";
    Site("add.html", "[addlineitem cart=" + c +
                         "&db=products.db&sku=[formvariables name=s][value][/formvariables]]"
                         "quantity=[formvariables name=q][value][/formvariables][/addlineitem]"
                         "[orderfile cart=" + c + "]items [numlineitems][/orderfile]");
    Site("change.html", "[setlineitem cart=" + c + "]QUANTITY1=[formvariables name=q][value]"
                        "[/formvariables][/setlineitem][orderfile cart=" + c +
                        "]items [numlineitems][/orderfile]");
    Site("remove.html", "[removelineitem cart=" + c + "&index=1][orderfile cart=" + c +
                            "]items [numlineitems][/orderfile]");
    // As the demo's checkout: PURCHASE, then the confirmation mail from the
    // order file, then the answer.
    Site("buy.html", "[text]p=[purchase cart=" + c +
                         "&name=Buyer&email=o" + c + "@shop.example][/text]"
                         "[text]o=[lastordernumber][/text][showif [o]=]refused [p][/showif]"
                         "[hideif [o]=][orderfile file=Orders/[o]][sendmail to=o[o]@shop.example"
                         "&from=Shop <orders@shop.example>&subject=Your order [o]&saveonfail=F]"
                         "order [o]: [numlineitems] items, total [grandtotal]\n[/sendmail]"
                         "ordered [o] items [numlineitems][/orderfile][/hideif]");
    Site("buy-quiet.html", "[text]p=[purchase cart=" + c + "&name=Buyer][/text]"
                               "[text]o=[lastordernumber][/text][showif [o]=]refused [p][/showif]"
                               "[hideif [o]=][orderfile file=Orders/[o]]ordered [o] items "
                               "[numlineitems][/orderfile][/hideif]");
  }

  void Site(const std::string& name, const std::string& text) {
    std::ofstream(site_ + "/" + name, std::ios::binary) << text;
  }

  // The body of GET /`page`?`query`; false when the engine did not answer whole.
  bool Get(const std::string& page, const std::string& query, std::string* body) {
    FastCgiRequest request;
    request.params = {{"GATEWAY_INTERFACE", "CGI/1.1"},
                      {"REQUEST_METHOD", "GET"},
                      {"QUERY_STRING", query},
                      {"SCRIPT_FILENAME", site_ + "/" + page},
                      {"SCRIPT_NAME", "/" + page},
                      {"REQUEST_URI", "/" + page + "?" + query},
                      {"DOCUMENT_ROOT", site_},
                      {"REMOTE_ADDR", "127.0.0.1"},
                      {"SERVER_PORT", "80"},
                      {"SERVER_NAME", "localhost"}};
    FastCgiResult result = SendFastCgi(socket_, request, 10000);
    if (!result.completed) return false;
    std::size_t blank = result.stdoutBytes.find("\r\n\r\n");
    *body = blank == std::string::npos ? "" : result.stdoutBytes.substr(blank + 4);
    return true;
  }

  int QueuedMails() const {
    int n = 0;
    for (const std::string& name : Names(engine_ + "/EMailFolder"))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, "done") == 0) ++n;
    return n;
  }

  // One client: fills a cart, changes it, and buys it when the queue has
  // room, until an answer does not come (the engine was killed).
  void Client(unsigned seed) {
    std::mt19937 random(seed);
    std::string cart, body;
    std::size_t items = 0;
    for (;;) {
      if (cart.empty()) {
        if (!Get("new.html", "", &body)) return;
        if (body.empty() || body.find_first_not_of("0123456789") != std::string::npos) {
          ledger_.Problem("new.html answered '" + body + "'");
          return;
        }
        std::lock_guard<std::mutex> hold(ledger_.lock);
        if (!ledger_.cartNumbers.insert(body).second)
          ledger_.problems.push_back("cart number " + body + " handed out twice");
        cart = body;
        items = 0;
      }
      int action = std::uniform_int_distribution<int>(0, 9)(random);
      std::string expect;
      if (items >= 2 && action < 3 && (!mail_ || QueuedMails() < kMaxQueued)) {
        if (!Get(mail_ ? "buy.html" : "buy-quiet.html", "c=" + cart, &body)) return;
        expect = "ordered " + cart + " items " + std::to_string(items);
        if (body != expect) {
          ledger_.Problem("buy of " + cart + " answered '" + body + "', not '" + expect + "'");
          return;
        }
        std::lock_guard<std::mutex> hold(ledger_.lock);
        if (!ledger_.purchased.emplace(cart, items).second)
          ledger_.problems.push_back("order " + cart + " succeeded twice");
        cart.clear();
        continue;
      }
      if (items >= 6 || (items > 0 && action == 3)) {
        if (!Get("remove.html", "c=" + cart, &body)) return;
        --items;
      } else if (items > 0 && action < 6) {
        if (!Get("change.html", "c=" + cart + "&q=" + std::to_string(action + 1), &body)) return;
      } else {
        std::string sku = "P" + std::to_string(1 + action % 3);
        if (!Get("add.html", "c=" + cart + "&s=" + sku + "&q=" + std::to_string(1 + action), &body))
          return;
        ++items;
      }
      expect = "items " + std::to_string(items);
      if (body != expect) {
        ledger_.Problem("cart " + cart + " answered '" + body + "', not '" + expect + "'");
        return;
      }
    }
  }

  // Runs the engine until the clients have worked for `killAfter`, then kills it.
  void KilledRound(std::chrono::milliseconds killAfter, unsigned seed) {
    ServingEngine engine(engine_, {"--listen", "unix:" + socket_});
    ASSERT_TRUE(WaitForUnixSocket(socket_, 20000)) << "the engine did not start";
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) clients.emplace_back(&CheckoutKillSlow::Client, this, seed + i);
    std::this_thread::sleep_for(killAfter);  // the random moment of the kill
    engine.Signal(SIGKILL);
    ++kills_;
    std::string how = engine.Stop();
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(how, "killed by signal 9");
  }

  // `rounds` killed rounds, each killed after a random time within
  // [minMs, maxMs] and checked; false (with the failures added) at the first
  // round that fails.
  bool KilledRounds(long rounds, unsigned seed, int minMs, int maxMs,
                    std::set<std::string>* ordersSeen) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(minMs, maxMs);
    for (long round = 0; round < rounds; ++round) {
      // A one-time trigger due at a random moment of the round.
      std::ofstream(engine_ + "/Triggers.db", std::ios::app | std::ios::binary)
          << "T\tTIME\t2020 1 1 0 0 0\t"
          << MomentAhead(std::chrono::milliseconds(killAfterMs(random))) << "\t" << triggerUrl_
          << "/once" << onceRows_++ << "\t\t\t\n";
      KilledRound(std::chrono::milliseconds(killAfterMs(random)), random());
      if (HasFatalFailure()) return false;
      std::vector<std::string> failures = Check(ordersSeen);
      for (const std::string& f : failures)
        ADD_FAILURE() << "round " << round << " (seed " << seed << "): " << f;
      if (!failures.empty()) return false;
    }
    return true;
  }

  // What must hold after every kill; returns a description of each failure.
  std::vector<std::string> Check(std::set<std::string>* ordersSeen) {
    std::vector<std::string> failures;
    {
      std::lock_guard<std::mutex> hold(ledger_.lock);
      failures.swap(ledger_.problems);
    }
    FieldCrypto crypto;
    std::vector<std::string> carts = Names(site_ + "/ShoppingCarts");
    for (const std::string& name : carts) {
      Order order;
      if (ReadOrderFile(site_ + "/ShoppingCarts/" + name, crypto, &order).status !=
          OrderReadStatus::kOk)
        failures.push_back("cart " + name + " does not parse: '" +
                           ReadTestFile(site_ + "/ShoppingCarts/" + name) + "'");
    }
    std::set<std::string> orders;
    for (const std::string& name : Names(site_ + "/Orders")) {
      orders.insert(name);
      Order order;
      std::string path = site_ + "/Orders/" + name;
      if (ReadOrderFile(path, crypto, &order).status != OrderReadStatus::kOk ||
          order.Header().Text(HeaderFieldId("NAME")) != "Buyer" || order.Items().empty() ||
          ReadTestFile(path).back() != '\n')
        failures.push_back("order " + name + " is not complete: '" + ReadTestFile(path) + "'");
      if (std::binary_search(carts.begin(), carts.end(), name))
        failures.push_back(name + " is both an order and a cart");
    }
    for (const std::string& earlier : *ordersSeen)
      if (!orders.count(earlier)) failures.push_back("order " + earlier + " went missing");
    *ordersSeen = orders;
    CheckTriggers(&failures);
    std::lock_guard<std::mutex> hold(ledger_.lock);
    for (const auto& [name, items] : ledger_.purchased) {
      Order order;
      if (!orders.count(name)) {
        failures.push_back("purchase " + name + " succeeded but has no order");
      } else if (ReadOrderFile(site_ + "/Orders/" + name, crypto, &order).status ==
                     OrderReadStatus::kOk &&
                 order.Items().size() != items) {
        failures.push_back("order " + name + " has " + std::to_string(order.Items().size()) +
                           " items, the client bought " + std::to_string(items));
      }
    }
    return failures;
  }

  // The trigger table parses and holds every row; a one-time row switched
  // off has fired; a firing is repeated only when a kill came between it and
  // the table's commit, so repeats never outnumber the kills.
  void CheckTriggers(std::vector<std::string>* failures) {
    std::map<std::string, std::vector<std::string>> rows =
        TriggerRows(ReadTestFile(engine_ + "/Triggers.db"), failures);
    if (rows.empty()) return;
    std::map<std::string, int> hits = Hits();
    if (!rows.count("/tick") || rows["/tick"][0] != "T")
      failures->push_back("the every-second trigger was lost or switched off");
    int repeats = 0;
    for (long round = 0; round < onceRows_; ++round) {
      std::string path = "/once" + std::to_string(round);
      auto row = rows.find(path);
      if (row == rows.end()) {
        failures->push_back("one-time trigger " + path + " went missing");
        continue;
      }
      if (row->second[0] == "F" && hits[path] == 0)
        failures->push_back("one-time trigger " + path + " was switched off unfired");
      repeats += std::max(0, hits[path] - 1);
    }
    if (repeats > kills_)
      failures->push_back(std::to_string(repeats) + " one-time triggers fired again after " +
                          std::to_string(kills_) + " kills");
  }

  // Trigger requests received per path.
  std::map<std::string, int> Hits() {
    std::lock_guard<std::mutex> hold(httpLock_);
    return hits_;
  }

  // Deliveries per recipient so far.
  std::map<std::string, int> Deliveries() const {
    std::map<std::string, int> count;
    for (const RecordedMail& m : smtp_.Messages())
      for (const std::string& to : m.to) ++count[to];
    return count;
  }

  SmtpRecorder smtp_;
  std::mutex httpLock_;
  std::map<std::string, int> hits_;  // trigger requests per path
  LocalServer http_{[this](ServerPeer& peer) {
    std::string request = peer.ReceiveUntil("\r\n\r\n");
    std::size_t start = request.find(' '), end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) return;
    {
      std::lock_guard<std::mutex> hold(httpLock_);
      ++hits_[request.substr(start + 1, end - start - 1)];
    }
    peer.Send("HTTP/1.0 200 OK\r\n\r\nfired");
  }};
  std::string triggerUrl_;
  long onceRows_ = 0;  // one-time triggers added, one a round: "/once0", "/once1", ...
  long kills_ = 0;
  EngineProcess folder_;  // the folders only; the engine runs as ServingEngine
  std::string site_, engine_;
  std::string socket_ = folder_.root() + "/kill.sock";
  Ledger ledger_;
  bool mail_ = true;  // purchases queue a confirmation
};

TEST_F(CheckoutKillSlow, KilledCheckoutsKeepOrdersAndMail) {
  const long rounds = EnvNumber("VANTIX_CHECKOUT_KILL_ROUNDS", 12);
  const unsigned seed = static_cast<unsigned>(
      EnvNumber("VANTIX_CHECKOUT_KILL_SEED", static_cast<long>(std::time(nullptr))));
  std::set<std::string> ordersSeen;
  // Kills from before the first delivery (the mail thread waits a second) to
  // well into the third.
  if (!KilledRounds(rounds, seed, 100, 2800, &ordersSeen)) return;

  // A last run without a kill sends what is left in the queue.
  std::map<std::string, std::size_t> purchased;
  {
    std::lock_guard<std::mutex> hold(ledger_.lock);
    purchased = ledger_.purchased;
  }
  {
    ServingEngine engine(engine_, {"--listen", "unix:" + socket_});
    ASSERT_TRUE(WaitForUnixSocket(socket_, 20000));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30 + 2 * kMaxQueued);
    while (QueuedMails() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    // The last message is removed from the queue after its log line.
    EXPECT_EQ(QueuedMails(), 0) << "seed " << seed << ": the queue did not drain";
    // Every one-time trigger is due by now; the next pass switches the last off.
    std::vector<std::string> failures;
    while (std::chrono::steady_clock::now() < deadline) {
      failures.clear();
      auto rows = TriggerRows(ReadTestFile(engine_ + "/Triggers.db"), &failures);
      if (std::all_of(rows.begin(), rows.end(), [](const auto& row) {
            return row.first == "/tick" || row.second[0] == "F";
          }))
        break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(engine.Stop(), "exited with status 0");
    CheckTriggers(&failures);
    for (const std::string& f : failures) ADD_FAILURE() << "seed " << seed << ": " << f;
    std::map<std::string, int> fired = Hits();
    for (long round = 0; round < rounds; ++round)
      EXPECT_GE(fired["/once" + std::to_string(round)], 1) << "seed " << seed << ": round " << round;
    EXPECT_GT(fired["/tick"], 0);
  }

  // Every confirmation is delivered; a message is delivered again only when
  // a kill cut off an attempt after the peer had taken it (the log then shows
  // that attempt's "Sending" line), at most once per kill.
  std::map<std::string, int> delivered = Deliveries();
  std::string log = ReadTestFile(engine_ + "/EMailLog/Email Log.txt");
  std::map<std::string, int> attempts;
  std::istringstream lines(log);
  int successes = 0;
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.find("\tSending Message To: \t");
    if (at != std::string::npos) {
      std::size_t start = at + 22;
      ++attempts[line.substr(start, line.find('\t', start) - start)];
    }
    if (line.find("\tMail successfully sent\t") != std::string::npos) ++successes;
  }
  int duplicates = 0;
  for (const auto& [order, items] : purchased) {
    std::string to = RecipientOf(order);
    EXPECT_GE(delivered[to], 1) << "seed " << seed << ": no confirmation for order " << order;
    EXPECT_LE(delivered[to], attempts[to])
        << "seed " << seed << ": order " << order << " delivered more often than tried";
  }
  for (const auto& [to, count] : delivered) {
    EXPECT_TRUE(ordersSeen.count(to.substr(1, to.find('@') - 1)))
        << "seed " << seed << ": a mail to " << to << " has no order";
    duplicates += count - 1;
  }
  EXPECT_LE(duplicates, rounds) << "seed " << seed;
  int messages = 0;
  for (const auto& [to, count] : delivered) messages += count;
  // Each delivery has its log line but those cut off by a kill before it.
  EXPECT_GE(successes, messages - duplicates) << "seed " << seed << "\n" << log;
  EXPECT_FALSE(purchased.empty()) << "seed " << seed << ": no purchase succeeded";
  std::map<std::string, int> hits = Hits();
  int repeated = 0;
  for (const auto& [path, count] : hits)
    if (path != "/tick") repeated += count - 1;
  std::printf("[ CheckoutKill ] seed %u, %ld rounds: %zu purchases seen, %zu orders, %zu carts, "
              "%d mails delivered, %d twice; %d every-second firings, %ld one-time triggers, "
              "%d fired again\n",
              seed, rounds, purchased.size(), ordersSeen.size(), Names(site_ + "/ShoppingCarts").size(),
              messages, duplicates, hits["/tick"], onceRows_, repeated);
}

// Purchases without mail, as fast as the clients go, killed within a few
// hundred milliseconds: many kills land inside a purchase.
TEST_F(CheckoutKillSlow, KilledPurchasesLeaveAnOrderOrACart) {
  const long rounds = EnvNumber("VANTIX_CHECKOUT_KILL_ROUNDS", 40);
  const unsigned seed = static_cast<unsigned>(
      EnvNumber("VANTIX_CHECKOUT_KILL_SEED", static_cast<long>(std::time(nullptr))));
  mail_ = false;
  std::set<std::string> ordersSeen;
  if (!KilledRounds(rounds, seed, 20, 400, &ordersSeen)) return;
  std::printf("[ CheckoutKill ] seed %u, %ld rounds: %zu purchases seen, %zu orders\n", seed,
              rounds, ledger_.purchased.size(), ordersSeen.size());
}

// What an engine killed in the middle of its writes leaves behind is cleaned
// up by the next start: the temporary files of tables and preferences and
// half-written queue files at once, cart and order temporaries at the first
// write into their folder. A table whose only whole copy is the earlier one
// kept aside is put back. Each is said in the system log or the mail log.
TEST(StartupSweepE2E, LeftoversOfAKilledEngineAreRemovedOrPutBack) {
  SmtpRecorder smtp;
  EngineProcess folder;
  const std::string engine = folder.engineDir(), site = folder.siteDir();
  auto write = [](const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  };
  write(engine + "/vantix.ini",
        WithEngineAccount("Preference\tValue\nInterpretAll\tT\nPOPMailServer\t127.0.0.1\n"
                          "MailSMTPPort\t" + std::to_string(smtp.port()) + "\nEMailSeconds\t1\n"));
  write(engine + "/vantix.ini-tmp", "Preference\tVal");
  write(engine + "/Triggers.db", "Enable\tTrigger\n");
  write(engine + "/Triggers.db-tmp3", "Enable\tTri");
  write(engine + "/kept.db", "K\nnew\n");
  write(engine + "/kept.db-oRiGiNaL-", "K\nold\n");
  write(engine + "/lost.db-oRiGiNaL-", "K\nonly\n");
  write(engine + "/notes-tmp", "not a temporary of ours: no file notes");
  // An old-style name and one of another process, neither finished.
  write(engine + "/EMailFolder/17000000001FF", "to: a@x.org\n");
  write(engine + "/EMailFolder/17000000000000001FF", "to: a@x.org\nfrom: b@x.org\n\nhal");
  write(engine + "/EMailFolder/17000000000000002FFdone", "to: c@x.org\nfrom: b@x.org\n\nwhole\n");
  write(site + "/ShoppingCarts/.100.tmp4000000-3", "H\t7\nL\tP1");
  write(site + "/ShoppingCarts/.note.tmp", "not of the cart writer");
  write(site + "/products.db", "SKU\tprice\nP1\t12.50\n");
  write(site + "/add.html", "[addlineitem cart=100&db=products.db&sku=P1]quantity=1[/addlineitem]added");
  SystemLogCapture systemLog;
  std::string noLog = systemLog.Start();

  const std::string socket = folder.root() + "/sweep.sock";
  ServingEngine serving(engine, {"--listen", "unix:" + socket});
  ASSERT_TRUE(WaitForUnixSocket(socket, 20000));
  // The mail thread clears its queue at its first pass, beside the first requests.
  for (int i = 0; i < 100 && fs::exists(engine + "/EMailFolder/17000000001FF"); ++i)
    std::this_thread::sleep_for(50ms);
  for (const char* gone : {"/vantix.ini-tmp", "/Triggers.db-tmp3", "/kept.db-oRiGiNaL-",
                           "/lost.db-oRiGiNaL-", "/EMailFolder/17000000001FF",
                           "/EMailFolder/17000000000000001FF"})
    EXPECT_FALSE(fs::exists(engine + gone)) << gone;
  EXPECT_EQ(ReadTestFile(engine + "/kept.db"), "K\nnew\n");
  EXPECT_EQ(ReadTestFile(engine + "/lost.db"), "K\nonly\n");
  EXPECT_TRUE(fs::exists(engine + "/notes-tmp"));
  EXPECT_TRUE(fs::exists(site + "/ShoppingCarts/.100.tmp4000000-3")) << "swept before a write";

  FastCgiRequest request;
  request.params = {{"GATEWAY_INTERFACE", "CGI/1.1"}, {"REQUEST_METHOD", "GET"},
                    {"SCRIPT_FILENAME", site + "/add.html"}, {"SCRIPT_NAME", "/add.html"},
                    {"DOCUMENT_ROOT", site}, {"REMOTE_ADDR", "127.0.0.1"}};
  FastCgiResult result = SendFastCgi(socket, request, 10000);
  EXPECT_NE(result.stdoutBytes.find("added"), std::string::npos) << result.stdoutBytes;
  EXPECT_FALSE(fs::exists(site + "/ShoppingCarts/.100.tmp4000000-3"));
  EXPECT_TRUE(fs::exists(site + "/ShoppingCarts/.note.tmp"));
  EXPECT_TRUE(fs::exists(site + "/ShoppingCarts/100"));

  for (int i = 0; i < 100 && smtp.Messages().empty(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(smtp.Messages().size(), 1u);
  EXPECT_EQ(smtp.Messages()[0].to, std::vector<std::string>{"c@x.org"});
  std::string mailLog = ReadTestFile(engine + "/EMailLog/Email Log.txt");
  for (const char* name : {"\t17000000001FF\n", "\t17000000000000001FF\n"})
    EXPECT_NE(mailLog.find("\tUnfinished message removed\tleft by an interrupted engine\t0" +
                           std::string(name)),
              std::string::npos)
        << mailLog;
  EXPECT_EQ(serving.Stop(), "exited with status 0");
  if (!noLog.empty()) return;  // no system log of the test's own (needs root)
  std::string logged = systemLog.Messages();
  for (const std::string& line :
       std::vector<std::string>{"vantix.ini-tmp, the temporary file of an interrupted write, was removed",
        "Triggers.db-tmp3, the temporary file of an interrupted write, was removed",
        "kept.db-oRiGiNaL-, the earlier copy of an interrupted write, was removed",
        "lost.db was put back from lost.db-oRiGiNaL-, left by an interrupted write",
        site + "/ShoppingCarts/.100.tmp4000000-3, the temporary file of an interrupted write, "
               "was removed"})
    EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
}

}  // namespace
