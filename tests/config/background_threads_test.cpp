#include "config/background_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "../support/scoped_prefs.h"
#include "../support/smtp_recorder.h"
#include "config/sandbox_registry.h"
#include "mail/queue_file.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// Forgets the listener before the threads it points at go.
struct ListenerReset {
  ~ListenerReset() { TheSandboxRegistry().SetLoadedListener(nullptr); }
};

// Sandboxes come and go as the registry is loaded again: each registered
// sandbox's queue is served by its own thread with its own settings, passed
// over while its mailer is off, left alone once it is gone, and served by a
// new thread when it comes back.
TEST(BackgroundThreads, SandboxQueuesFollowTheRegistry) {
  ScopedPrefs prefs;
  prefs.Set("EMailSeconds", "1");
  SmtpRecorder receiver;
  std::string own = "Preference\tValue\nPOPMailServer\t127.0.0.1\nMailSMTPPort\t" +
                    std::to_string(receiver.port()) + "\nEMailFolder\t/Out\\\n";
  for (const char* name : {"mshop", "mcafe", "mquiet"})
    prefs.WriteFile(std::string("SandBoxes/") + name + "/SandBoxPrefs", own);
  auto registry = [&](const std::string& rows) {
    prefs.WriteFile("VNTX_Sandbox.db", "Name\tPath\tCOMMERCE\tEMAILER\tTRIGGERS\tSTATE\n" + rows);
    TheSandboxRegistry().Load();
  };
  auto queue = [](const std::string& sandbox, const char* body) {
    std::string folder = "SandBoxes/" + sandbox + "/Out/";
    fs::create_directories(folder);
    WriteQueueFile(folder, {{"to", "a@x.org"}, {"from", "b@x.org"}}, body, false, false, 0600);
  };
  auto sent = [&](const char* body) {
    for (const RecordedMail& m : receiver.Messages()) {
      if (m.data.find(std::string("\r\n") + body + "\r\n") != std::string::npos) return true;
    }
    return false;
  };

  registry("mshop\t/srv/shop\t0\t1\t0\t\nmquiet\t/srv/quiet\t0\t0\t0\t\n");
  BackgroundThreads threads(30);  // a fresh copy of the entry every pass
  ListenerReset reset;
  TheSandboxRegistry().SetLoadedListener([&] { threads.StartSandboxThreads(); });
  threads.StartMailThreads();
  queue("mshop", "one");
  queue("mquiet", "quiet");
  ASSERT_TRUE(WaitFor([&] { return sent("one"); }));
  EXPECT_NE(
      WorkFolder::Read("SandBoxes/mshop/EMailLog/Email Log.txt").find("Mail successfully sent"),
      std::string::npos);

  registry("mquiet\t/srv/quiet\t0\t0\t0\t\nmcafe\t/srv/cafe\t0\t1\t0\t\n");  // shop gone, cafe new
  queue("mcafe", "two");
  queue("mshop", "three");
  ASSERT_TRUE(WaitFor([&] { return sent("two"); }));
  // Two more passes of the cafe's thread, at the interval every mail thread
  // has: a thread still serving the shop or the quiet sandbox would have sent.
  for (const char* body : {"four", "five"}) {
    queue("mcafe", body);
    ASSERT_TRUE(WaitFor([&] { return sent(body); }));
  }
  EXPECT_FALSE(sent("three")) << "the thread of a sandbox that is gone";
  EXPECT_FALSE(sent("quiet")) << "a sandbox whose mailer is off";
  EXPECT_FALSE(fs::is_empty("SandBoxes/mquiet/Out"));

  registry("mshop\t/srv/shop\t0\t1\t0\t\n");  // back again
  EXPECT_TRUE(WaitFor([&] { return sent("three"); }));
  threads.Stop();
  EXPECT_EQ(receiver.Messages().size(), 5u);
  registry("");
}

// A sandbox's mail folders are its own preferences, which its pages can
// rewrite: its thread sends nothing while any of the four names a folder
// outside the sandbox (climbing out, or through a link inside it), so no log
// line, sent copy or failed copy lands outside and no outside queue is
// emptied; the message waits in its queue. "fok" keeps its folders inside
// and sends as before.
TEST(BackgroundThreads, SandboxMailFoldersStayInsideTheSandbox) {
  ScopedPrefs prefs;
  prefs.Set("EMailSeconds", "1");
  SmtpRecorder receiver;
  const struct {
    const char* sandbox;
    const char* folders;  // SandBoxPrefs rows naming folders
    const char* queue;    // where the test queues the message
    bool sent;
  } rows[] = {
      {"fok", "EMailFolder\tOut/\n", "SandBoxes/fok/Out/", true},
      {"flog", "EMailFolder\tOut/\nEMailLogFolder\t../../Outside/\n", "SandBoxes/flog/Out/", false},
      {"fdone", "EMailFolder\tOut/\nCompletedEMailFolder\t../../Outside/\n", "SandBoxes/fdone/Out/",
       false},
      {"fbad", "EMailFolder\tOut/\nProblemEMailFolder\t../../Outside/\n", "SandBoxes/fbad/Out/",
       false},
      {"flink", "EMailFolder\tOut/\nEMailLogFolder\tLnk/\n", "SandBoxes/flink/Out/", false},
      {"fqueue", "EMailFolder\t../../EngineQueue/\n", "EngineQueue/", false},
  };
  fs::create_directories("Outside");
  std::string registryRows;
  for (const auto& row : rows) {
    prefs.WriteFile(std::string("SandBoxes/") + row.sandbox + "/SandBoxPrefs",
                    "Preference\tValue\nPOPMailServer\t127.0.0.1\nMailSMTPPort\t" +
                        std::to_string(receiver.port()) + "\n" + row.folders);
    fs::create_directories(row.queue);
    WriteQueueFile(row.queue, {{"to", "a@x.org"}, {"from", "b@x.org"}}, row.sandbox, true, true,
                   0600);
    registryRows += std::string(row.sandbox) + "\t/srv/" + row.sandbox + "\t0\t1\t0\t\n";
  }
  fs::create_directory_symlink(fs::absolute("Outside"), "SandBoxes/flink/Lnk");
  prefs.WriteFile("VNTX_Sandbox.db",
                  "Name\tPath\tCOMMERCE\tEMAILER\tTRIGGERS\tSTATE\n" + registryRows);
  TheSandboxRegistry().Load();
  auto sent = [&](const char* body) {
    for (const RecordedMail& m : receiver.Messages()) {
      if (m.data.find(std::string("\r\n") + body + "\r\n") != std::string::npos) return true;
    }
    return false;
  };

  BackgroundThreads threads(30);
  threads.StartMailThreads();
  ASSERT_TRUE(WaitFor([&] { return sent("fok"); }));
  std::this_thread::sleep_for(2500ms);  // every other thread has had its passes
  threads.Stop();
  for (const auto& row : rows) {
    EXPECT_EQ(sent(row.sandbox), row.sent) << row.sandbox;
    EXPECT_EQ(fs::is_empty(row.queue), row.sent) << row.sandbox;
  }
  EXPECT_TRUE(fs::is_empty("Outside"));
  EXPECT_FALSE(fs::is_empty("SandBoxes/fok/EMailCompleted"));
  EXPECT_FALSE(fs::is_empty("SandBoxes/fok/EMailLog"));
  prefs.WriteFile("VNTX_Sandbox.db", "Name\tPath\tCOMMERCE\tEMAILER\tTRIGGERS\tSTATE\n");
  TheSandboxRegistry().Load();
}

}  // namespace

// A reload that drops a sandbox ends its threads at once, not at their next
// refresh of the entry (half a minute by default).
TEST(BackgroundThreads, ThreadsOfARemovedSandboxEndAtTheReload) {
  ScopedPrefs prefs;
  prefs.Set("EMailSeconds", "600");  // the mail thread would sleep ten minutes
  prefs.WriteFile("SandBoxes/gone/SandBoxPrefs", "Preference\tValue\n");
  auto registry = [&](const std::string& rows) {
    prefs.WriteFile("VNTX_Sandbox.db", "Name\tPath\tCOMMERCE\tEMAILER\tTRIGGERS\tSTATE\n" + rows);
    TheSandboxRegistry().Load();
  };
  registry("gone\t/srv/gone\t0\t1\t1\t\n");
  BackgroundThreads threads;  // the default refresh
  ListenerReset reset;
  TheSandboxRegistry().SetLoadedListener([&] { threads.StartSandboxThreads(); });
  threads.StartMailThreads();
  threads.StartTriggerThreads();
  ASSERT_EQ(threads.SandboxThreadsRunning(), 2);
  std::this_thread::sleep_for(200ms);  // both made their first pass and sleep
  registry("");
  EXPECT_TRUE(WaitFor([&] { return threads.SandboxThreadsRunning() == 0; }))
      << threads.SandboxThreadsRunning();
  threads.Stop();
}
