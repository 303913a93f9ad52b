// Checkout traffic against the real engine, killed with SIGKILL at random
// moments and restarted on the same folder: carts, orders and the mail queue
// must come through every kill whole, and every purchase a client saw
// succeed must keep its order and get its confirmation mail.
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

#include "../support/smtp_recorder.h"
#include "commerce/field_crypto.h"
#include "commerce/order_file.h"
#include "engine_command.h"
#include "engine_process.h"
#include "fastcgi_client.h"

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

  // Deliveries per recipient so far.
  std::map<std::string, int> Deliveries() const {
    std::map<std::string, int> count;
    for (const RecordedMail& m : smtp_.Messages())
      for (const std::string& to : m.to) ++count[to];
    return count;
  }

  SmtpRecorder smtp_;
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
    EXPECT_EQ(engine.Stop(), "exited with status 0");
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
  std::printf("[ CheckoutKill ] seed %u, %ld rounds: %zu purchases seen, %zu orders, %zu carts, "
              "%d mails delivered, %d twice\n",
              seed, rounds, purchased.size(), ordersSeen.size(), Names(site_ + "/ShoppingCarts").size(),
              messages, duplicates);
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

}  // namespace
