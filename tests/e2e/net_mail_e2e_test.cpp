// The TCP, mail and trigger features through the real engine process, with
// real peers on 127.0.0.1: pages that talk to a scripted server, SENDMAIL
// delivered by the engine's mail thread, triggers fired by its trigger
// thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../support/local_server.h"
#include "../support/smtp_recorder.h"
#include "engine_process.h"
#include "fastcgi_client.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Wraps EngineProcess for these tests: preferences are written at construction, pages and files go
// into the site and working folders, and the process starts only at the first Page, so files
// placed before it are there when the engine starts.
class Engine {
 public:
  explicit Engine(const std::string& prefs = "") {
    // engine_ is already constructed here, so its temporary folder exists; the tab-separated rows
    // start with a header row and always turn InterpretAll on, with `prefs` appended as further
    // rows.
    std::ofstream(engine_.engineDir() + "/vantix.ini", std::ios::binary)
        << WithEngineAccount("Preference\tValue\nInterpretAll\tT\n" + prefs);
  }
  ~Engine() { EXPECT_EQ(engine_.Stop(), "exited with status 0"); }

  void Site(const std::string& name, const std::string& text) {
    Write(engine_.siteDir(), name, text);
  }
  void File(const std::string& name, const std::string& text) {
    Write(engine_.engineDir(), name, text);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(engine_.engineDir() + "/" + name, std::ios::binary);
    // A missing file reads as an empty string, which the WaitFor loops treat as not yet written.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const EngineProcess& process() const { return engine_; }
  // Stops the engine; the next Page starts it again on the same folders.
  std::string Stop() {
    std::string how = engine_.Stop();
    // Removing the socket file lets the restarted engine listen at the same path again.
    fs::remove(engine_.socketPath());
    return how;
  }
  // Names of the files in the engine's folder `name`.
  std::vector<std::string> List(const std::string& name) const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list rather than throw.
    for (const auto& e : fs::directory_iterator(engine_.engineDir() + "/" + name, error))
      names.push_back(e.path().filename());
    return names;
  }

  // The body of GET /`name`.
  std::string Page(const std::string& name) {
    // A failed start is reported with its reason; Page goes on and returns whatever the request
    // yields.
    if (!engine_.started()) {
      EXPECT_TRUE(engine_.Start()) << engine_.Error();
    }
    FastCgiRequest request;
    // The CGI variables a web server would pass for a plain GET of a site file, with
    // SCRIPT_FILENAME inside the document root.
    request.params = {{"GATEWAY_INTERFACE", "CGI/1.1"},
                      {"REQUEST_METHOD", "GET"},
                      {"QUERY_STRING", ""},
                      {"SCRIPT_FILENAME", engine_.siteDir() + "/" + name},
                      {"SCRIPT_NAME", "/" + name},
                      {"REQUEST_URI", "/" + name},
                      {"DOCUMENT_ROOT", engine_.siteDir()},
                      {"REMOTE_ADDR", "127.0.0.1"},
                      {"SERVER_PORT", "80"},
                      {"SERVER_NAME", "localhost"}};
    FastCgiResult result = SendFastCgi(engine_.socketPath(), request, 15000);
    EXPECT_TRUE(result.completed) << result.error;
    // The body follows the first blank line ending the headers; with no such line the page counts
    // as empty.
    std::size_t blank = result.stdoutBytes.find("\r\n\r\n");
    return blank == std::string::npos ? "" : result.stdoutBytes.substr(blank + 4);
  }

 private:
  static void Write(const std::string& root, const std::string& name, const std::string& text) {
    fs::path path = root + "/" + name;
    // Nested names such as shop/mail.html need their folders created; binary mode keeps the text
    // byte for byte.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  EngineProcess engine_;
};

// Waits up to 15 s for `done`.
bool WaitFor(const std::function<bool()>& done) {
  // Polls every 50 ms, 300 times, then checks once more so a condition met during the last sleep
  // still counts.
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

std::string Port(const LocalServer& s) { return std::to_string(s.port()); }

TEST(TcpTagsE2E, ConversationsHeaderSkipEndTextAndFailures) {
  LocalServer http([](ServerPeer& peer) {
    if (peer.ReceiveUntil("\r\n\r\n").rfind("GET /x HTTP/1.0\r\n", 0) != 0) return;
    // The header ends split across two writes, the carriage return before and the line feed after
    // the engine has read the first piece, so skipping the header must find the blank line across
    // reads.
    peer.Send("HTTP/1.0 200 OK\r\nX: y\r");
    if (!peer.AwaitRead()) ADD_FAILURE() << "the engine did not read the first piece";
    // 14 bytes with a NUL inside, so the length is given explicitly; the expected body is the 11
    // bytes after the blank line.
    peer.Send(std::string("\n\r\nhello\0world", 14));
  });
  LocalServer lines([](ServerPeer& peer) {
    // Answers just two lines, so the third tcpsend on lines.html gets an empty answer.
    for (const char* answer : {"OK one\n", "OK two\nBYE\n"}) {
      if (peer.ReceiveUntil("\n").empty()) return;
      peer.Send(answer);
    }
  });
  // Waits for text the engine never sends, so only the tag's timeout ends the conversation.
  LocalServer silent([](ServerPeer& peer) { peer.ReceiveUntil("never"); });
  Engine engine;
  engine.Site("http.html", "[tcpconnect host=127.0.0.1&port=" + Port(http) +
                               "][tcpsend skipheader=T]GET /x HTTP/1.0\r\n\r\n[/tcpsend]"
                               "[/tcpconnect]");
  // The first tcpsend stops at its END character, a line feed, giving "OK one\n"; the second,
  // without END, gets the whole second answer.
  engine.Site("lines.html", "[tcpconnect host=localhost&port=" + Port(lines) +
                                "]<[tcpsend END=%0A]first\n[/tcpsend]|[tcpsend]second\n"
                                "[/tcpsend]|[tcpsend]third\n[/tcpsend]>[/tcpconnect]");
  int closed = FreeLocalPort();
  // Three failures: a refused connection with its message, the same with logerror=F which must
  // show nothing, and a port above 65535.
  engine.Site("refused.html", "[tcpconnect host=127.0.0.1&port=" + std::to_string(closed) +
                                  "]never shown[/tcpconnect]|[tcpconnect host=127.0.0.1&port=" +
                                  std::to_string(closed) +
                                  "&logerror=F]hidden[/tcpconnect]|"
                                  "[tcpconnect host=127.0.0.1&port=70000]x[/tcpconnect]");
  engine.Site("silent.html", "[tcpconnect host=127.0.0.1&port=" + Port(silent) +
                                 "&timeout=1][tcpsend]hi[/tcpsend][/tcpconnect]done");
  engine.Site("outside.html", "a[tcpsend]lost[/tcpsend]b");

  EXPECT_EQ(engine.Page("http.html"), std::string("hello\0world", 11));
  EXPECT_EQ(engine.Page("lines.html"), "<OK one\n|OK two\nBYE\n|>");
  std::string refused = engine.Page("refused.html");
  EXPECT_NE(refused.find("No connection could be made to 127.0.0.1: connection failed"),
            std::string::npos)
      << refused;
  // Neither body appears: a failed connection skips the tag's content.
  EXPECT_EQ(refused.find("hidden"), std::string::npos);
  EXPECT_EQ(refused.find("never shown"), std::string::npos);
  EXPECT_NE(refused.find("127.0.0.1: bad port"), std::string::npos) << refused;
  // timeout=1 bounds the wait on the silent server; 5 s leaves room for a slow machine.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.Page("silent.html"), "done");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(engine.Page("outside.html"), "ab");
}

TEST(XmlUrlSourceE2E, XmlparseReadsAServedDocumentAndReportsAFailedFetch) {
  LocalServer http([](ServerPeer& peer) {
    std::string request = peer.ReceiveUntil("\r\n\r\n");
    // Any other path gets a 404 whose body is well-formed XML, so the test can show an error body
    // is not parsed.
    if (request.rfind("GET /doc.xml HTTP/1.0\r\n", 0) == 0) {
      peer.Send("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<r><a>served</a></r>");
    } else {
      peer.Send("HTTP/1.0 404 Not Found\r\n\r\n<r><a>error page</a></r>");
    }
  });
  Engine engine;
  std::string base = "http://127.0.0.1:" + Port(http);
  engine.Site("page.html", "[xmlparse var=doc&source=" + base +
                               "/doc.xml][/xmlparse][xmlnode ref=doc&path=/r/a][value][/xmlnode]");
  engine.Site("missing.html", "[xmlparse var=doc&source=" + base + "/gone.xml][/xmlparse]");
  EXPECT_EQ(engine.Page("page.html"), "served");
  std::string missing = engine.Page("missing.html");
  EXPECT_NE(missing.find("HTTP status 404 Not Found"), std::string::npos) << missing;
  EXPECT_EQ(missing.find("error page"), std::string::npos) << missing;
}

TEST(TcpTagsE2E, TlsChecksTheCertificateUnlessToldNot) {
  // The second argument makes the server speak TLS; it answers with "tls:" and the first line it
  // received.
  LocalServer tls([](ServerPeer& peer) { peer.Send("tls:" + peer.ReceiveUntil("\n")); }, true);
  Engine engine;
  // Without a verify option the certificate is checked, and checked.html must fail the handshake.
  std::string open = "[tcpconnect host=localhost&port=" + Port(tls) + "&ssl=T";
  engine.Site("checked.html", open + "][tcpsend]hi\n[/tcpsend][/tcpconnect]");
  // END=: reads up to the colon, giving "tls:", and the empty tcpsend then reads the rest, "hi\n".
  engine.Site("unchecked.html", open +
                                    "&verify=F][tcpsend END=:]hi\n[/tcpsend]|"
                                    "[tcpsend][/tcpsend][/tcpconnect]");
  std::string checked = engine.Page("checked.html");
  EXPECT_NE(checked.find("No connection could be made to localhost: TLS failed"), std::string::npos)
      << checked;
  EXPECT_EQ(engine.Page("unchecked.html"), "tls:|hi\n");
  // The engine named the host in its TLS handshake.
  EXPECT_EQ(tls.LastServerName(), "localhost");
}

// An SMTP server on `port` that answers the first `busy` connections with
// 421 and then takes messages, keeping the dialogue of each.
class ScriptedSmtp {
 public:
  ScriptedSmtp(int busy, int port)
      : server_(
            [this, busy](ServerPeer& peer) {
              // connections_ counts every connection; only the first `busy` are answered 421 and
              // closed.
              if (++connections_ <= busy) {
                peer.Send("421 busy\r\n");
                return;
              }
              peer.Send("220 ready\r\n");
              std::string all;
              for (;;) {
                // Every command line is kept; after DATA the message up to the line holding a lone
                // dot is kept too, and each other command gets 250.
                std::string command = peer.ReceiveUntil("\n");
                if (command.empty() || command.rfind("QUIT", 0) == 0) break;
                all += command;
                if (command.rfind("DATA", 0) == 0) {
                  peer.Send("354 go\r\n");
                  all += peer.ReceiveUntil("\r\n.\r\n");
                }
                peer.Send(command.rfind("EHLO", 0) == 0 ? "250 hi\r\n" : "250 ok\r\n");
              }
              // The handler runs apart from the test thread that calls Dialogues, so the list is
              // guarded.
              std::lock_guard<std::mutex> hold(mutex_);
              dialogues_.push_back(all);
            },
            false, port) {}
  int port() const { return server_.port(); }
  std::vector<std::string> Dialogues() {
    std::lock_guard<std::mutex> hold(mutex_);
    return dialogues_;
  }

 private:
  // Declared before server_, so they exist when the handler first runs and are destroyed after the
  // server, as members are destroyed in reverse order.
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> dialogues_;
  LocalServer server_;
};

std::string MailPrefs(int port) {
  return "POPMailServer\t127.0.0.1\nMailSMTPPort\t" + std::to_string(port) +
         "\nEMailSeconds\t1\nDateFormat\t%Y-%m-%d\n";
}

TEST(MailE2E, SendmailIsDeliveredWithBccRemovedAndInjectionDefused) {
  SmtpRecorder receiver;
  Engine engine(MailPrefs(receiver.port()));
  // The subject carries an encoded CR LF and a Bcc line, and the body holds a lone dot line and a
  // QUIT line, each of which could end an SMTP dialogue if sent raw.
  engine.Site("mail.html",
              "[sendmail to=Ann <ann@x.org>, bob@y.org&from=shop@z.org&bcc=boss@z.org"
              "&subject=Hi%0D%0ABcc: evil@x.org&saveonfail=F]Dear Ann,\n.\nQUIT\nbye\n"
              "[/sendmail]queued");
  EXPECT_EQ(engine.Page("mail.html"), "queued");
  ASSERT_TRUE(WaitFor([&] { return receiver.Messages().size() == 1; }));
  RecordedMail m = receiver.Messages()[0];
  EXPECT_EQ(m.from, "shop@z.org");
  // The Bcc address is an envelope recipient but must not appear in the message text.
  EXPECT_EQ(m.to, (std::vector<std::string>{"ann@x.org", "bob@y.org", "boss@z.org"}));
  EXPECT_EQ(m.data.find("boss@z.org"), std::string::npos);
  // The CR LF was removed from the subject, so the would-be Bcc header stays part of the subject
  // line.
  EXPECT_NE(m.data.find("subject: HiBcc: evil@x.org\r\n"), std::string::npos) << m.data;
  EXPECT_NE(m.data.find("\r\nDear Ann,\r\n.\r\nQUIT\r\nbye\r\n"), std::string::npos) << m.data;
  // The log line may come after the recorder has the message, so it is waited for on its own.
  ASSERT_TRUE(WaitFor([&] {
    return engine.Read("EMailLog/Email Log.txt").find("Mail successfully sent") !=
           std::string::npos;
  }));
  std::string log = engine.Read("EMailLog/Email Log.txt");
  EXPECT_NE(log.find("\tSending Message To: \tAnn <ann@x.org>, bob@y.org, boss@z.org\t0\t\n"),
            std::string::npos)
      << log;
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(engine.process().engineDir() + "/EMailCompleted"))
    kept.push_back(e.path().filename());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].substr(kept[0].size() - 6), "TFdone");
}

TEST(MailE2E, NothingIsLostWhileTheServerIsDownOrBusy) {
  // Nothing listens on this port yet, so the first delivery attempts fail.
  int port = FreeLocalPort();
  Engine engine(MailPrefs(port));
  engine.Site("mail.html",
              "[sendmail to=a@x.org&from=b@x.org]first[/sendmail]"
              "[sendmail to=c@x.org&from=b@x.org]second[/sendmail]");
  engine.Page("mail.html");
  // Waits for a failed attempt to be logged before any server comes up.
  ASSERT_TRUE(WaitFor([&] {
    return engine.Read("EMailLog/Email Log.txt").find("\tGeneral email error\t") !=
           std::string::npos;
  }));
  // The 421 answer must not drop either message: both must arrive in two later dialogues.
  ScriptedSmtp server(1, port);  // now up, but busy for the first connection
  ASSERT_TRUE(WaitFor([&] { return server.Dialogues().size() == 2; }));
  // Which dialogue holds which message is not fixed, so both are searched together.
  std::string all = server.Dialogues()[0] + server.Dialogues()[1];
  EXPECT_NE(all.find("RCPT TO:<a@x.org>"), std::string::npos);
  EXPECT_NE(all.find("\r\nfirst\r\n"), std::string::npos);
  EXPECT_NE(all.find("\r\nsecond\r\n"), std::string::npos);
  EXPECT_NE(engine.Read("EMailLog/Email Log.txt").find("\tGeneral email error\t421 busy\t421\t"),
            std::string::npos);
  // Both messages have left the queue folder.
  EXPECT_TRUE(fs::is_empty(engine.process().engineDir() + "/EMailFolder"));
}

// An engine restarted within the second its predecessor queued a message
// numbers its own messages afresh: it must not take the name of the one left
// in the queue, which would be lost unsent.
TEST(MailE2E, EnginesStartedWithinOneSecondEachKeepTheirQueuedMessage) {
  SmtpRecorder receiver;
  std::string quiet = MailPrefs(receiver.port());  // no delivery while the messages are counted
  // Replaces the 14 characters of "EMailSeconds\t1".
  quiet.replace(quiet.find("EMailSeconds\t1"), 14, "EMailSeconds\t3600");
  Engine engine(quiet);
  engine.Site("mail.html", "[sendmail to=a@x.org&from=b@x.org]hello[/sendmail]queued");
  std::vector<std::string> queued;
  // Up to five tries to get two starts within the same second, which the test cannot force.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Each try starts from an empty queue so the count below covers just its two starts.
    fs::remove_all(engine.process().engineDir() + "/EMailFolder");
    for (int start = 0; start < 2; ++start) {
      ASSERT_EQ(engine.Page("mail.html"), "queued");
      // Each start queues one message and stops before delivering it, so the second start finds
      // the first one still queued.
      ASSERT_EQ(engine.Stop(), "exited with status 0");
    }
    queued = engine.List("EMailFolder");
    ASSERT_EQ(queued.size(), 2u) << "a message queued by the first start was overwritten";
    // Matching first 10 characters are what this test takes as two starts in one second; otherwise
    // the try is repeated.
    if (queued[0].substr(0, 10) == queued[1].substr(0, 10)) break;  // within one second
  }
  ASSERT_EQ(queued[0].substr(0, 10), queued[1].substr(0, 10)) << "never two starts in a second";
  // Restores prompt delivery; the next Page restarts the engine, which queues a third message and
  // must send all three.
  engine.File("vantix.ini", WithEngineAccount("Preference\tValue\nInterpretAll\tT\n" +
                                              MailPrefs(receiver.port())));
  engine.Page("mail.html");
  EXPECT_TRUE(WaitFor([&] { return receiver.Messages().size() == 3; }))
      << receiver.Messages().size();
}

TEST(TriggersE2E, DueRowsFireAgainstRealServerAndAreRescheduledInTheFile) {
  std::mutex mutex;
  std::vector<std::string> requests;
  // Keeps every request the trigger thread makes; the test reads them under the mutex from its own
  // thread.
  LocalServer http([&](ServerPeer& peer) {
    std::string request = peer.ReceiveUntil("\r\n\r\n");
    {
      std::lock_guard<std::mutex> hold(mutex);
      requests.push_back(request);
    }
    peer.Send("HTTP/1.0 200 OK\r\n\r\ndone");
  });
  auto seen = [&] {
    std::lock_guard<std::mutex> hold(mutex);
    return requests;
  };
  Engine engine;
  std::string url = "http://127.0.0.1:" + Port(http);
  // The last row fires at every pass: it counts the passes.
  engine.File("Triggers.db",
              "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\tUser\tPass\n"
              "T\tTIME\t* * * 3 0 0\t\t" +
                  url +
                  "/nightly?run=1#frag\tdone\tann\tpw\n"
                  "T\tTIME\t2020 1 1 0 0 0\t\t" +
                  url +
                  "/once\t\t\t\n"
                  "T\tTIME\t* * *\t\t" +
                  url +
                  "/malformed\t\t\t\n"
                  "T\tTIME\t* * * 3 0 0\t\t" +
                  url +
                  "/a[b]\t\t\t\n"
                  "T\tTIME\t* * * * * *\t\t" +
                  url + "/tick\t\t\t\n");
  // Requests other than those of the pass-counting tick row.
  auto fired = [&] {
    std::vector<std::string> r = seen();
    std::erase_if(r, [](const std::string& q) { return q.starts_with("GET /tick "); });
    return r;
  };
  // Passes so far, counted as tick requests.
  auto ticks = [&] { return seen().size() - fired().size(); };
  // The page does not exist; the request serves only to start the engine and its trigger thread.
  engine.Page("missing.html");  // starts the engine
  // Exactly the nightly row and the one-off 2020 row must fire; the short Param and the URL with
  // brackets must not.
  ASSERT_TRUE(WaitFor([&] { return fired().size() >= 2; }));
  // The long-past one-off row is disabled in the file after it fires.
  ASSERT_TRUE(WaitFor([&] {
    return engine.Read("Triggers.db").find("F\tTIME\t2020") != std::string::npos;
  })) << engine.Read("Triggers.db");
  // Two more passes: nothing else fires twice.
  std::size_t passes = ticks();
  // Counted from the tick total taken once the file was rewritten.
  ASSERT_TRUE(WaitFor([&] { return ticks() >= passes + 2; }));
  std::vector<std::string> r = fired();
  ASSERT_EQ(r.size(), 2u);
  // The fragment is dropped from the request line, and the row with User and Pass sends an
  // Authorization header.
  EXPECT_EQ(r[0].rfind("GET /nightly?run=1 HTTP/1.0\r\nAuthorization: Basic YW5uOnB3\r\n", 0), 0u)
      << r[0];
  EXPECT_NE(r[0].find("\r\nHost: 127.0.0.1:" + Port(http) + "\r\n"), std::string::npos);
  EXPECT_EQ(r[1].rfind("GET /once HTTP/1.0\r\n", 0), 0u);
  std::string table = engine.Read("Triggers.db");
  // The nightly row's NextExecute is filled with a time of 03:00:00.
  EXPECT_NE(table.find(" 03:00:00\t" + url + "/nightly"), std::string::npos) << table;
  EXPECT_NE(table.find("F\tTIME\t2020 1 1 0 0 0"), std::string::npos) << table;
}

// A page in a sandbox queues into the sandbox's own folder; the sandbox's
// mail thread delivers it with the sandbox's server and keeps the copy and the
// log in the sandbox, while the engine's queue stays the engine thread's. The
// sandbox's trigger thread fires the rows of the sandbox's Triggers.db. A
// sandbox whose EMAILER and TRIGGERS are 0 sends nothing.
TEST(SandboxThreadsE2E, EachSandboxDeliversItsOwnQueueAndFiresItsOwnTriggers) {
  // One recorder for the engine's mail and one for the shop sandbox's, so the receiving server
  // shows which thread delivered a message.
  SmtpRecorder engineServer, shopServer;
  std::mutex mutex;
  std::vector<std::string> requests;
  LocalServer http([&](ServerPeer& peer) {
    std::string request = peer.ReceiveUntil("\r\n\r\n");
    {
      std::lock_guard<std::mutex> hold(mutex);
      // Only the request line is kept, as the sorted comparison at the end expects.
      requests.push_back(request.substr(0, request.find("\r\n")));
    }
    peer.Send("HTTP/1.0 200 OK\r\n\r\ndone");
  });
  auto seen = [&] {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<std::string> r = requests;
    std::erase_if(r, [](const std::string& q) { return q == "GET /tick HTTP/1.0"; });
    return r;
  };
  auto ticks = [&] {
    std::lock_guard<std::mutex> hold(mutex);
    return std::count(requests.begin(), requests.end(), "GET /tick HTTP/1.0");
  };
  Engine engine(MailPrefs(engineServer.port()));
  std::string site = engine.process().siteDir();
  // Three sandboxes under the site: shop with mail and triggers on, quiet with both off, bare with
  // both on but no SandBoxPrefs of its own.
  engine.File("VNTX_Sandbox.db",
              "Name\tPath\tCOMMERCE\tEMAILER\tTRIGGERS\tSTATE\n"
              "shop\t" +
                  site +
                  "/shop\t0\t1\t1\tActive\n"
                  "quiet\t" +
                  site +
                  "/quiet\t0\t0\t0\tActive\n"
                  "bare\t" +
                  site + "/bare\t0\t1\t1\tActive\n");
  // Sandbox preferences with their own mail server, queue and completed folders and a day-first
  // date format, checked in the shop's log below.
  std::string own = "Preference\tValue\nInterpretAll\tT\nPOPMailServer\t127.0.0.1\nMailSMTPPort\t" +
                    std::to_string(shopServer.port()) +
                    "\nEMailFolder\tOutbox/\nCompletedEMailFolder\tSent/\nDateFormat\t%d.%m.%Y\n";
  engine.File("SandBoxes/shop/SandBoxPrefs", own);
  // quiet gets the same settings, so only its EMAILER 0 and TRIGGERS 0 keep it from sending.
  engine.File("SandBoxes/quiet/SandBoxPrefs", own);
  std::string url = "http://127.0.0.1:" + Port(http);
  // A Triggers.db whose single row fetches url + path, so each request's path tells which trigger
  // thread sent it.
  auto triggers = [&](const std::string& path) {
    return "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\tUser\tPass\n"
           "T\tTIME\t* * * 3 0 0\t\t" +
           url + path + "\tdone\t\t\n";
  };
  // The shop's second row fires at every pass of its trigger thread: it
  // counts the passes.
  engine.File("SandBoxes/shop/Triggers.db",
              triggers("/shop") + "T\tTIME\t* * * * * *\t\t" + url + "/tick\t\t\t\n");
  engine.File("SandBoxes/quiet/Triggers.db", triggers("/quiet"));
  engine.File("Triggers.db", triggers("/engine"));
  // saveonsuccess=T keeps a copy of each delivered message in the completed folder checked below;
  // the body names its sender.
  auto mail = [](const std::string& who) {
    return "[sendmail to=ann@x.org&from=" + who + "@x.org&saveonsuccess=T]from " + who +
           "[/sendmail]queued";
  };
  engine.Site("shop/mail.html", mail("shop"));
  engine.Site("quiet/mail.html", mail("quiet"));
  engine.Site("mail.html", mail("engine"));
  engine.Site("bare/mail.html", mail("bare"));  // a sandbox without its own preferences

  EXPECT_EQ(engine.Page("shop/mail.html"), "queued");
  EXPECT_EQ(engine.Page("quiet/mail.html"), "queued");
  EXPECT_EQ(engine.Page("mail.html"), "queued");
  // bare must refuse at once rather than queue a message no thread would deliver.
  EXPECT_NE(
      engine.Page("bare/mail.html")
          .find("could not be queued for sending: sandbox bare has no mail settings of its own"),
      std::string::npos)
      << "no mail thread would serve it";
  // quiet's message waits in its own Outbox, not in the engine's queue.
  EXPECT_EQ(engine.List("SandBoxes/quiet/Outbox").size(), 1u) << "queued in the sandbox";
  ASSERT_TRUE(WaitFor([&] {
    return shopServer.Messages().size() == 1 && engineServer.Messages().size() == 1;
  })) << shopServer.Messages().size()
      << " " << engineServer.Messages().size() << "\n"
      << engine.Read("SandBoxes/shop/EMailLog/Email Log.txt") << "\n"
      << engine.Read("EMailLog/Email Log.txt");
  // Both the engine's and the shop's trigger rows have fired.
  ASSERT_TRUE(WaitFor([&] { return seen().size() >= 2; }));
  // Two more passes of the shop's threads: the quiet sandbox still sends nothing.
  auto passes = ticks();
  ASSERT_TRUE(WaitFor([&] { return ticks() >= passes + 2; }));
  // After two more shop passes there is still one message per server: quiet's message was
  // delivered by no thread.
  EXPECT_EQ(shopServer.Messages().size(), 1u);
  ASSERT_EQ(engineServer.Messages().size(), 1u);
  EXPECT_NE(shopServer.Messages()[0].data.find("\r\nfrom shop\r\n"), std::string::npos);
  EXPECT_NE(engineServer.Messages()[0].data.find("\r\nfrom engine\r\n"), std::string::npos);
  EXPECT_EQ(engine.List("SandBoxes/shop/Sent").size(), 1u);
  EXPECT_TRUE(engine.List("SandBoxes/shop/Outbox").empty());
  EXPECT_EQ(engine.List("EMailCompleted").size(), 1u);
  EXPECT_EQ(engine.List("SandBoxes/quiet/Outbox").size(), 1u) << "EMAILER 0";
  // The date follows the shop's %d.%m.%Y format, so its log used the sandbox's preferences.
  EXPECT_TRUE(std::regex_search(
      engine.Read("SandBoxes/shop/EMailLog/Email Log.txt"),
      std::regex("\\d\\d\\.\\d\\d\\.\\d{4}\\t[0-9:]+\\tMail successfully sent\\t")))
      << engine.Read("SandBoxes/shop/EMailLog/Email Log.txt");
  std::vector<std::string> fired = seen();
  // Sorted because the engine's and the shop's threads fire in no fixed order; quiet's row must be
  // absent.
  std::sort(fired.begin(), fired.end());
  EXPECT_EQ(fired, (std::vector<std::string>{"GET /engine HTTP/1.0", "GET /shop HTTP/1.0"}));
  EXPECT_NE(engine.Read("SandBoxes/shop/Triggers.db").find(" 03:00:00\t" + url + "/shop"),
            std::string::npos)
      << engine.Read("SandBoxes/shop/Triggers.db");
}

}  // namespace
