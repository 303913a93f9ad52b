// The engine on a full disk: the working folder and the document root on a
// small tmpfs that the test fills. Each write a page asks for fails by name,
// leaves the earlier file as it was and nothing half-written, and succeeds
// once space is free again. Mounting needs root; otherwise the test skips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/local_server.h"
#include "engine_command.h"
#include "engine_process.h"
#include "system_log_capture.h"
#include "fastcgi_client.h"

namespace {

namespace fs = std::filesystem;

class DiskFullE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs needs root";
    std::string pattern = (fs::temp_directory_path() / "vantix-full-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    if (::mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) {
      std::string why = std::strerror(errno);
      fs::remove(root_);
      root_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs: " << why;
    }
    mounted_ = true;
    engine_ = root_ + "/engine";
    site_ = root_ + "/site";
    fs::create_directories(site_ + "/ShoppingCarts");
    fs::create_directories(site_ + "/Orders");
    fs::copy(fs::path(VANTIX_SOURCE_DIR) / "data", engine_, fs::copy_options::recursive);
    std::ofstream(engine_ + "/vantix.ini", std::ios::binary) << WithEngineAccount(
        "Preference\tValue\nInterpretAll\tT\nEMailSeconds\t3600\nAutoCommit\tT\n"
        "LogError\t1\nDebugLevel\t1\n");
    // admin, password adminpw
    std::ofstream(engine_ + "/Users.db", std::ios::binary)
        << "Name\tPassword\tGroups\nadmin\tpbkdf2-sha256$60000$ffd5800a9b7afef370310deda1b1eff6$"
           "c40fa31ea93d6373d2618a1b5e51d5aef25f20ca1c9142a06d5a331ea5b6df63\tadmin\n";
    std::ofstream(engine_ + "/ErrorTemplate", std::ios::binary)
        << "[appendfile file=errors.txt][param1]\n[/appendfile]";
    Site("products.db", "SKU\tprice\nP1\t12.50\nP2\t3\n");
    Site("add.html",
         "[addlineitem cart=[formvariables name=c][value][/formvariables]"
         "&db=products.db&sku=P1]quantity=2[/addlineitem]added");
    Site("buy.html",
         "[purchase cart=[formvariables name=c][value][/formvariables]&name=Ann]"
         "<[lastordernumber]>");
    Site("mail.html",
         "[sendmail to=ann@shop.example&from=shop@shop.example&subject=Hi]"
         "hello[/sendmail]queued");
    Site("table.db", "K\tV\nk0\tv0\n");
    Site("commit.html",
         "[append db=table.db]K=[formvariables name=k][value][/formvariables]&V=v"
         "[/append][commitdatabase table.db]committed");
    Site("prefs.html", "[date]");
    Site("fault.html", "[lookup db=missing.db&value=1&lookInField=K&returnField=V]");
  }

  void TearDown() override {
    engine_process_.reset();
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
    if (!root_.empty()) fs::remove_all(root_);
  }

  void Site(const std::string& name, const std::string& text) {
    std::ofstream(site_ + "/" + name, std::ios::binary) << text;
  }

  void Start() {
    engine_process_ = std::make_unique<ServingEngine>(
        engine_, std::vector<std::string>{"--listen", "unix:" + root_ + "/e.sock"});
    ASSERT_TRUE(WaitForUnixSocket(root_ + "/e.sock", 20000));
  }

  std::string Get(const std::string& page, const std::string& query = "",
                  const std::string& post = "") {
    FastCgiRequest request;
    request.params = {{"GATEWAY_INTERFACE", "CGI/1.1"},
                      {"REQUEST_METHOD", post.empty() ? "GET" : "POST"},
                      {"QUERY_STRING", query},
                      {"SCRIPT_FILENAME", site_ + "/" + page},
                      {"SCRIPT_NAME", "/" + page},
                      {"REQUEST_URI", "/" + page},
                      {"DOCUMENT_ROOT", site_},
                      {"REMOTE_ADDR", "127.0.0.1"},
                      {"SERVER_PORT", "80"},
                      {"SERVER_NAME", "localhost"}};
    if (!post.empty()) {
      request.params.insert(request.params.end(),
                            {{"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                             {"CONTENT_LENGTH", std::to_string(post.size())},
                             {"HTTP_AUTHORIZATION", "Basic YWRtaW46YWRtaW5wdw=="}});
      request.stdinBytes = post;
    }
    FastCgiResult result = SendFastCgi(root_ + "/e.sock", request, 10000);
    EXPECT_TRUE(result.completed) << page << ": " << result.error;
    std::size_t blank = result.stdoutBytes.find("\r\n\r\n");
    return blank == std::string::npos ? "" : result.stdoutBytes.substr(blank + 4);
  }

  // Fills the file system with one file; returns its path.
  std::string Fill() {
    std::string path = root_ + "/filler";
    std::ofstream out(path, std::ios::binary);
    std::string block(4096, 'f');
    while (out.write(block.data(), block.size()) && out.flush()) {
    }
    return path;
  }

  // Names of the files in `folder` that begin with a dot (temporaries) or,
  // in the mail queue, do not end in "done".
  static std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error)) {
      std::string name = e.path().filename();
      bool queue = folder.find("EMailFolder") != std::string::npos;
      if (name[0] == '.' || (queue && (name.size() < 4 || name.substr(name.size() - 4) != "done")))
        names.push_back(name);
    }
    return names;
  }

  std::string root_, engine_, site_;
  bool mounted_ = false;
  std::unique_ptr<ServingEngine> engine_process_;
};

TEST_F(DiskFullE2E, FailedWritesAreNamedKeepTheOldFilesAndSucceedLater) {
  Start();
  ASSERT_EQ(Get("add.html", "c=100"), "added");
  ASSERT_EQ(Get("add.html", "c=200"), "added");
  const std::string cart = ReadTestFile(site_ + "/ShoppingCarts/100");

  std::string filler = Fill();
  std::string added = Get("add.html", "c=100");
  EXPECT_NE(added.find("The cart 100 could not be written: No space left on device"),
            std::string::npos)
      << added;
  EXPECT_EQ(ReadTestFile(site_ + "/ShoppingCarts/100"), cart);
  std::string bought = Get("buy.html", "c=100");
  EXPECT_NE(bought.find("No space left on device"), std::string::npos) << bought;
  EXPECT_EQ(ReadTestFile(site_ + "/ShoppingCarts/100"), cart);
  EXPECT_FALSE(fs::exists(site_ + "/Orders/100"));
  std::string mailed = Get("mail.html");
  EXPECT_NE(mailed.find("The message could not be queued for sending"), std::string::npos)
      << mailed;
  for (const char* folder : {"/ShoppingCarts", "/Orders"})
    EXPECT_TRUE(Leftovers(site_ + folder).empty())
        << folder << ": " << Leftovers(site_ + folder)[0];
  EXPECT_TRUE(Leftovers(engine_ + "/EMailFolder").empty());

  fs::remove(filler);
  EXPECT_EQ(Get("add.html", "c=100"), "added");
  EXPECT_EQ(Get("buy.html", "c=100"), "<100>");
  EXPECT_TRUE(fs::exists(site_ + "/Orders/100"));
  EXPECT_FALSE(fs::exists(site_ + "/ShoppingCarts/100"));
  EXPECT_EQ(Get("mail.html"), "queued");
  EXPECT_EQ(engine_process_->Stop(), "exited with status 0");
}

// A table committed by APPEND (AutoCommit on) and by COMMITDATABASE (turned
// off by the preferences page), the preferences that page saves, and the
// error log the error template appends to. The table and the log end a few
// bytes short of a page, so on the full disk a write that is not cut off
// again would leave part of a line.
TEST_F(DiskFullE2E, TablesPreferencesAndLogsKeepTheirOldContent) {
  SystemLogCapture systemLog;
  std::string why = systemLog.Start();
  if (!why.empty()) GTEST_SKIP() << "no system log of the test's own: " << why;
  Site("table.db", "K\tV\rk0\t" + std::string(4080, 'x') + "\r");
  Site("errors.txt", std::string(4079, 'x') + "\n");
  Start();
  ASSERT_EQ(Get("commit.html", "k=k1"), "committed");
  ASSERT_NE(Get("fault.html").find("missing.db"), std::string::npos);
  const std::vector<std::string> files = {site_ + "/table.db", engine_ + "/vantix.ini",
                                          site_ + "/errors.txt", engine_ + "/vantix.debug"};
  // The debug log's lines vary; it is made to end 5 bytes short of a page.
  std::size_t debugSize = fs::file_size(files[3]);
  std::ofstream(files[3], std::ios::app | std::ios::binary)
      << std::string((debugSize / 4096 + 2) * 4096 - 5 - debugSize - 1, 'x') << '\n';
  std::vector<std::string> before;
  for (const std::string& file : files) before.push_back(ReadTestFile(file));
  ASSERT_EQ(before[2].substr(4080), "missing.db\n");

  std::string filler = Fill();
  std::string appended = Get("commit.html", "k=k2");
  EXPECT_NE(appended.find("table.db could not be"), std::string::npos) << appended;
  Get("fault.html");
  std::string saved = Get("prefs.html", "", "command=ADMINPUT&DateFormat=during&AutoCommit=F");
  EXPECT_NE(saved.find("could not be written to the file vantix.ini"), std::string::npos) << saved;
  std::string committed = Get("commit.html", "k=k3");
  EXPECT_NE(committed.find("table.db could not be"), std::string::npos) << committed;
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(ReadTestFile(files[i]), before[i]) << files[i];
  // The first of the log's failures, once.
  std::string messages = systemLog.Messages();
  const std::string told = "The error template met an error of its own: UnableToModifyFile | " +
                           std::string("open file | ") + site_ +
                           "/errors.txt | AppendFile | context";
  std::size_t first = messages.find(told);
  EXPECT_NE(first, std::string::npos) << messages;
  EXPECT_EQ(messages.find("The error template", first + 1), std::string::npos) << messages;
  const std::string lost = "A log entry was lost: vantix.debug: No space left on device";
  first = messages.find(lost);
  EXPECT_NE(first, std::string::npos) << messages;
  EXPECT_EQ(messages.find(lost, first + 1), std::string::npos) << messages;
  for (const std::string& folder : {site_, engine_})
    EXPECT_TRUE(Leftovers(folder).empty()) << folder << ": " << Leftovers(folder)[0];

  fs::remove(filler);
  EXPECT_EQ(Get("commit.html", "k=k4"), "committed");
  EXPECT_EQ(ReadTestFile(files[0]), before[0] + "k3\tv\rk4\tv\r");
  EXPECT_EQ(Get("prefs.html", "", "command=ADMINPUT&DateFormat=after&AutoCommit=T"), "after");
  EXPECT_NE(ReadTestFile(files[1]).find("DateFormat\tafter"), std::string::npos);
  Get("fault.html");
  EXPECT_EQ(ReadTestFile(files[2]), before[2] + "missing.db\n");
  EXPECT_EQ(ReadTestFile(files[3]).substr(0, before[3].size()), before[3]);
  EXPECT_NE(ReadTestFile(files[3]).find("/fault.html", before[3].size()), std::string::npos);
  EXPECT_EQ(engine_process_->Stop(), "exited with status 0");
}

// The mail log: a message queued while there was space is tried on the full
// disk, to an SMTP port where nothing listens. The log ends a few bytes short
// of a page; its lines are lost, said once in the system log, and written
// again once there is space.
TEST_F(DiskFullE2E, MailLogLinesLostOnAFullDiskAreToldOnce) {
  Start();
  ASSERT_EQ(Get("mail.html"), "queued");
  ASSERT_EQ(engine_process_->Stop(), "exited with status 0");
  std::ofstream(engine_ + "/vantix.ini", std::ios::binary) << WithEngineAccount(
      "Preference\tValue\nInterpretAll\tT\nEMailSeconds\t1\n"
      "POPMailServer\t127.0.0.1\nMailSMTPPort\t1\n");
  const std::string log = engine_ + "/EMailLog/Email Log.txt";
  fs::create_directories(engine_ + "/EMailLog");
  const std::string before = std::string(4092, 'x') + "\n";
  std::ofstream(log, std::ios::binary) << before;
  SystemLogCapture systemLog;
  std::string why = systemLog.Start();
  if (!why.empty()) GTEST_SKIP() << "no system log of the test's own: " << why;

  std::string filler = Fill();
  Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(ReadTestFile(log), before);
  std::string messages = systemLog.Messages();
  const std::string told =
      "The mail log could not be written, its lines are lost: EMailLog/Email Log.txt: No space "
      "left on device";
  std::size_t first = messages.find(told);
  EXPECT_NE(first, std::string::npos) << messages;
  EXPECT_EQ(messages.find(told, first + 1), std::string::npos) << messages;

  fs::remove(filler);
  std::string after;
  for (int i = 0; i < 200 && after.find("Sending Message To: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = ReadTestFile(log);
  }
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_NE(after.find("\tSending Message To: \tann@shop.example\t", before.size()),
            std::string::npos)
      << after;
  EXPECT_EQ(engine_process_->Stop(), "exited with status 0");
}


// The trigger table on a full disk: the rows still fire, the file keeps its
// earlier schedule and nothing half-written, the failure is told once by the
// table's name, and the schedule reaches the file once there is space. A
// one-time row that fired meanwhile does not fire again.
TEST_F(DiskFullE2E, TriggerTableKeepsItsOldScheduleAndIsWrittenLater) {
  std::mutex lock;
  std::map<std::string, int> hits;
  LocalServer http([&](ServerPeer& peer) {
    std::string request = peer.ReceiveUntil("\r\n\r\n");
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    {
      std::lock_guard<std::mutex> hold(lock);
      ++hits[path];
    }
    peer.Send("HTTP/1.0 200 OK\r\n\r\nfired");
  });
  auto hitsOf = [&](const std::string& path) {
    std::lock_guard<std::mutex> hold(lock);
    return hits[path];
  };
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  const std::string url = "http://127.0.0.1:" + std::to_string(http.port());
  const std::string table = engine_ + "/Triggers.db";
  std::ofstream(table, std::ios::binary)
      << "Enable\tTrigger\tParam\tNextExecute\tExecuteURL\tWasGood\tUser\tPass\n"
         "T\tTIME\t* * * * * *\t\t" << url << "/tick\t\t\t\n"
         "F\tTIME\t2020 1 1 0 0 0\t\t" << url << "/once\t\t\t\n";
  SystemLogCapture systemLog;
  std::string why = systemLog.Start();
  if (!why.empty()) GTEST_SKIP() << "no system log of the test's own: " << why;
  Start();
  ASSERT_TRUE(waitFor([&] { return hitsOf("/tick") >= 1; }));
  ASSERT_TRUE(engine_process_->Stop() == "exited with status 0");
  // The one-time row is switched on only now, so that it fires on the full disk.
  std::string before = ReadTestFile(table);
  before.replace(before.find("F\tTIME\t2020"), 1, "T");
  std::ofstream(table, std::ios::binary) << before;

  std::string filler = Fill();
  Start();
  int ticks = hitsOf("/tick");
  ASSERT_TRUE(waitFor([&] { return hitsOf("/once") == 1 && hitsOf("/tick") >= ticks + 3; }));
  EXPECT_EQ(ReadTestFile(table), before);
  EXPECT_FALSE(fs::exists(table + "-tmp"));
  std::string messages = systemLog.Messages();
  const std::string told = "The trigger table Triggers.db could not be written, the file keeps its "
                           "earlier schedule: No space left on device";
  std::size_t first = messages.find(told);
  EXPECT_NE(first, std::string::npos) << messages;
  EXPECT_EQ(messages.find(told, first + 1), std::string::npos) << messages;

  fs::remove(filler);
  EXPECT_TRUE(waitFor([&] {
    return ReadTestFile(table).find("F\tTIME\t2020") != std::string::npos;
  })) << ReadTestFile(table);
  std::string after = ReadTestFile(table);
  EXPECT_NE(after.find("T\tTIME\t* * * * * *\t2"), std::string::npos) << after;
  EXPECT_EQ(hitsOf("/once"), 1);
  EXPECT_EQ(engine_process_->Stop(), "exited with status 0");
}

}  // namespace
