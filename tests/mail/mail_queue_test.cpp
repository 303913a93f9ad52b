/*
 * Tests the mail queue end to end. WriteQueueFile writes a message file whose name carries
 * save-on-success and save-on-failure flags and a "done" suffix. MailQueue::DeliverNext tries one
 * finished message per call over SMTP, then moves it to the sent or problem folder, deletes it, or
 * keeps it for a retry, logging each step. Local servers record or script the SMTP exchange, and
 * DeliverNext returns false once no message is ready to be tried.
 */
#include "mail/mail_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "../support/local_server.h"
#include "../support/smtp_recorder.h"
#include "../support/work_folder.h"
#include "mail/queue_file.h"

namespace {

namespace fs = std::filesystem;

// The names are sorted so comparisons don't depend on directory order; a folder that doesn't exist
// gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Binary mode keeps line ends byte for byte for the comparisons.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MailQueueTest : public ::testing::Test {
 protected:
  // Only queue and log are created here; sent and problem are left for the queue to create, which
  // the FilesIn checks depend on.
  MailQueueTest() {
    fs::create_directories("queue");
    settings_.queueFolder = "queue/";
    settings_.completedFolder = "sent/";
    settings_.problemFolder = "problem/";
    settings_.log.folder = "log/";
    settings_.log.dateFormat = "%Y-%m-%d";
    settings_.log.timeFormat = "%H:%M:%S";
    fs::create_directories("log");
    settings_.smtp.server = "127.0.0.1";
    settings_.smtp.heloName = "engine.test";
    settings_.smtp.timeoutSeconds = 2;
    // A retry wait of zero makes a message that just failed ready again on the very next pass.
    settings_.retrySeconds = 0;
  }

  std::string Queue(const MailHeaders& headers, const std::string& body, bool saveOk = true,
                    bool saveFail = true) {
    // The first test checks mode 0640; the returned name is empty when the file cannot be written.
    return WriteQueueFile("queue/", headers, body, saveOk, saveFail, 0640);
  }
  // Every pass appends to this one log file, so tests search it rather than compare it whole.
  std::string Log() { return ReadFile("log/Email Log.txt"); }

  WorkFolder work_;
  MailQueueSettings settings_;
  MailQueue queue_;
};

TEST_F(MailQueueTest, QueueFileNameFlagsModeAndHeaderInjection) {
  // The CR LF in the subject value is removed, so it cannot start a Bcc header of its own, as the
  // file contents below show.
  std::string name =
      Queue({{"to", "a@x.org"}, {"Subject", "Hi\r\nBcc: evil@x.org"}}, "body\n", false, true);
  ASSERT_FALSE(name.empty());
  // saveOk false and saveFail true give the flags "F" then "T" before the "done" suffix.
  EXPECT_EQ(name.substr(name.size() - 6), "FTdone");
  EXPECT_TRUE(QueueNameIsDone(name) && QueueNameSavesOnFail(name) &&
              !QueueNameSavesOnSuccess(name));
  EXPECT_EQ(ReadFile("queue/" + name), "to: a@x.org\nSubject: HiBcc: evil@x.org\n\nbody\n");
  struct stat st;
  ASSERT_EQ(stat(("queue/" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A second file written at once still gets a new name.
  EXPECT_NE(Queue({{"to", "a@x.org"}}, ""), name);  // never the same name twice
  // A queue folder that doesn't exist makes WriteQueueFile return an empty name.
  EXPECT_EQ(WriteQueueFile("missing/", {{"to", "a@x.org"}}, "", true, true, 0600), "");
}

TEST_F(MailQueueTest, DeliversToRealReceiverWithBccDotsAndSeveralRecipients) {
  SmtpRecorder receiver;
  settings_.smtp.port = receiver.port();
  // Only this message asks for a copy after success, so only it should appear in sent.
  std::string first = Queue({{"to", "Ann <ann@x.org>, bob@y.org"},
                             {"from", "Shop <shop@z.org>"},
                             {"bcc", "boss@z.org"},
                             {"subject", "Order"}},
                            "Line one\n.\nQUIT\n..two dots\n", true, false);
  std::string second = Queue({{"to", "c@x.org"}, {"from", "shop@z.org"}}, "short", false, false);
  // A message still being written (no "done" yet) is left alone.
  std::ofstream("queue/1700000000123TF") << "to: d@x.org\nfrom: shop@z.org\n\nhalf a mess";
  // Two passes send the two finished messages; the third finds only the unfinished file and
  // returns false.
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  EXPECT_FALSE(queue_.DeliverNext(settings_));
  std::vector<RecordedMail> mails = receiver.Messages();
  ASSERT_EQ(mails.size(), 2u);
  // The order of the two deliveries isn't fixed, so the message with three recipients is picked
  // out.
  const RecordedMail& m =
      mails[0].from == "shop@z.org" && mails[0].to.size() == 3 ? mails[0] : mails[1];
  // The Bcc address goes into the envelope but not into the data, as the next check shows.
  EXPECT_EQ(m.to, (std::vector<std::string>{"ann@x.org", "bob@y.org", "boss@z.org"}));
  EXPECT_EQ(m.helo, "engine.test");
  EXPECT_EQ(m.data.find("boss@z.org"), std::string::npos);
  EXPECT_NE(m.data.find("Date: "), std::string::npos);
  // The body arrives whole: the lone dot did not end the message, and QUIT stayed part of the
  // text.
  EXPECT_NE(m.data.find("\r\nLine one\r\n.\r\nQUIT\r\n..two dots\r\n"), std::string::npos);
  EXPECT_EQ(FilesIn("queue"), std::vector<std::string>{"1700000000123TF"});
  EXPECT_EQ(FilesIn("sent"), std::vector<std::string>{first});  // only it asked for a copy
  // Log lines end with the message, detail, code and queue file name, separated by tabs; the
  // sending line leaves the name empty.
  std::string log = Log();
  EXPECT_NE(log.find("\tSending Message To: \tAnn <ann@x.org>, bob@y.org, boss@z.org\t0\t\n"),
            std::string::npos);
  EXPECT_NE(log.find("\tMail successfully sent\t\t0\t" + first + "\n"), std::string::npos);
  EXPECT_NE(log.find("\tMail successfully sent\t\t0\t" + second + "\n"), std::string::npos);
}

// With auth on and a server that offers TLS, the client must upgrade the connection before logging
// in, and the password must never reach the log.
TEST_F(MailQueueTest, StartTlsBeforeLogIn) {
  SmtpRecorder receiver(
      {"--auth", "mailer:s3cret", "--tls", LocalServer::CertificateFile(), LocalServer::KeyFile()});
  settings_.smtp.port = receiver.port();
  settings_.smtp.auth = true;
  settings_.smtp.user = "mailer";
  settings_.smtp.password = "s3cret";
  Queue({{"to", "a@x.org"}, {"from", "b@x.org"}}, "secret body");
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  std::vector<RecordedMail> mails = receiver.Messages();
  ASSERT_EQ(mails.size(), 1u) << Log();
  EXPECT_TRUE(mails[0].tls);
  EXPECT_EQ(mails[0].login, "mailer");
  EXPECT_NE(Log().find("Sending Message Using Auth To: "), std::string::npos);
  EXPECT_EQ(Log().find("s3cret"), std::string::npos);

  // A refused login sends nothing, but the call still counts as a pass, and the log names the
  // refused file.
  settings_.smtp.password = "wrong";
  std::string refused = Queue({{"to", "a@x.org"}, {"from", "b@x.org"}}, "x", false, true);
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  EXPECT_EQ(receiver.Messages().size(), 1u);
  EXPECT_NE(Log().find(refused), std::string::npos);
}

// A scripted server: its replies in order, one per command it reads.
LocalServer::Handler Script(std::vector<std::string> replies) {
  // The first reply is the greeting, and each later reply answers one command line. After DATA,
  // one reply goes out before the message and the next after the closing dot line, which is why i
  // also advances inside the loop. An empty read means the client hung up.
  return [replies](ServerPeer& peer) {
    peer.Send(replies[0]);
    for (std::size_t i = 1; i < replies.size(); ++i) {
      std::string command = peer.ReceiveUntil("\n");
      if (command.empty()) return;
      if (command.rfind("DATA", 0) == 0) {
        peer.Send(replies[i++]);
        peer.ReceiveUntil("\r\n.\r\n");
        if (i >= replies.size()) return;
      }
      peer.Send(replies[i]);
    }
  };
}

// Each failure that may pass keeps the message in the queue and is logged
// with its reason; the next pass that reaches a server sends it.
TEST_F(MailQueueTest, TemporaryFailuresKeepTheMessageUntilItIsSent) {
  // Both flags are on, so a permanent failure would move the message to problem; every failure
  // here must leave it queued instead.
  std::string name = Queue({{"to", "a@x.org"}, {"from", "b@x.org"}}, "keep me");
  settings_.smtp.timeoutSeconds = 1;
  const struct {
    const char* host;
    LocalServer::Handler server;  // none: nobody listens on the port
    std::string logged;           // the log line's end
  } failures[] = {
      {"127.0.0.1", nullptr, "\tGeneral email error\tConnection refused\t-1\t"},
      {"127.0.0.1", Script({"421 busy, try later\r\n"}),
       "\tGeneral email error\t421 busy, try later\t421\t"},
      {"127.0.0.1", [](ServerPeer& peer) { peer.ReceiveUntil("never"); },
       "\tGeneral email error\tno reply in time\t-2\t"},
      {"no-such-host.invalid", nullptr,
       "\tPOP Server could not be found\tno-such-host.invalid\t103\t"},
  };
  for (const auto& f : failures) {
    std::optional<LocalServer> server;
    // With no handler the optional stays empty, and nobody listens on the port.
    if (f.server) server.emplace(f.server);
    settings_.smtp.server = f.host;
    // FreeLocalPort gives a port with no listener, so the connection is refused, or the host
    // lookup fails first.
    settings_.smtp.port = server ? server->port() : FreeLocalPort();
    // A failed attempt still returns true because a message was tried; the zero retry wait keeps
    // it ready for the next round.
    ASSERT_TRUE(queue_.DeliverNext(settings_));
    EXPECT_EQ(FilesIn("queue"), std::vector<std::string>{name});
    // The line ends with the detail, the code and the file name: -1 for a refused connection, the
    // server's code for a 421 greeting, -2 for a time-out and 103 for an unknown host.
    EXPECT_NE(Log().find(f.logged + name + "\n"), std::string::npos) << Log();
  }
  SmtpRecorder receiver;
  settings_.smtp.server = "127.0.0.1";
  settings_.smtp.port = receiver.port();
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  ASSERT_EQ(receiver.Messages().size(), 1u);
  EXPECT_NE(receiver.Messages()[0].data.find("keep me"), std::string::npos);
  EXPECT_TRUE(FilesIn("queue").empty());
}

// A retry wait of 3600 seconds keeps each failed message waiting, so after both fail once the
// third pass finds nothing ready.
TEST_F(MailQueueTest, WaitingMessageLetsOthersThroughAndOldOnesGiveUp) {
  settings_.retrySeconds = 3600;
  settings_.smtp.port = FreeLocalPort();
  std::string a = Queue({{"to", "a@x.org"}, {"from", "b@x.org"}}, "a");
  std::string b = Queue({{"to", "a@x.org"}, {"from", "b@x.org"}}, "b");
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  EXPECT_FALSE(queue_.DeliverNext(settings_));  // both wait now
  EXPECT_EQ(FilesIn("queue").size(), 2u);

  // A new MailQueue with maxAgeSeconds -1 treats both messages as too old: each pass moves one to
  // problem and logs that it gave up.
  MailQueue fresh;
  settings_.maxAgeSeconds = -1;
  ASSERT_TRUE(fresh.DeliverNext(settings_));
  ASSERT_TRUE(fresh.DeliverNext(settings_));
  EXPECT_TRUE(FilesIn("queue").empty());
  EXPECT_EQ(FilesIn("problem").size(), 2u);
  EXPECT_NE(Log().find("gave up"), std::string::npos);
}

TEST_F(MailQueueTest, PermanentRepliesAndFormatFailures) {
  // Both flags are set, so a permanent refusal moves the file to problem.
  std::string refused = Queue({{"to", "nobody@x.org"}, {"from", "b@x.org"}}, "x", true, true);
  {
    // The greeting and the EHLO reply are multi-line, with "-" continuation lines that must be
    // read to the last line. The 250 answers MAIL FROM and the 550 answers RCPT TO.
    LocalServer server(Script({"220-first\r\n220 welcome\r\n", "250-hello\r\n250 SIZE 1000\r\n",
                               "250 ok\r\n", "550 no such user\r\n"}));
    settings_.smtp.port = server.port();
    ASSERT_TRUE(queue_.DeliverNext(settings_));
  }
  EXPECT_EQ(FilesIn("problem"), std::vector<std::string>{refused});
  EXPECT_NE(Log().find("\tBad or unknown recipient/sender\t550 no such user\t550\t" + refused),
            std::string::npos);

  // problem is cleared so the next check sees only the format failures.
  fs::remove_all("problem");
  // Neither file has a blank line after its headers. 1FFdone asks for no copy and simply leaves
  // the queue, while 2FTdone asks to be kept on failure and lands in problem.
  std::ofstream("queue/1FFdone") << "to: a@x.org\nno blank line";
  std::ofstream("queue/2FTdone") << "to: a@x.org\nno blank line";
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  EXPECT_TRUE(FilesIn("queue").empty());
  EXPECT_EQ(FilesIn("problem"), std::vector<std::string>{"2FTdone"});
  EXPECT_NE(Log().find("\tBad emailFile format \t\t-1\t2FTdone\n"), std::string::npos);
}

// A failed message that asks to be kept is never deleted: while a file stands
// where the problem folder should be, it stays in the queue and is tried again.
TEST_F(MailQueueTest, FailedMoveKeepsTheMessageQueued) {
  // A plain file named problem stops the folder from being created, so the move fails.
  std::ofstream("problem") << "a file, not a folder";
  std::ofstream("queue/3FTdone") << "to: a@x.org\nno blank line";
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  EXPECT_EQ(FilesIn("queue"), std::vector<std::string>{"3FTdone"});
  EXPECT_NE(Log().find("cannot move the message to the problem folder"), std::string::npos);
  fs::remove("problem");
  // Once the blocking file is gone, the retried move succeeds.
  ASSERT_TRUE(queue_.DeliverNext(settings_));
  EXPECT_TRUE(FilesIn("queue").empty());
  EXPECT_EQ(FilesIn("problem"), std::vector<std::string>{"3FTdone"});
}

}  // namespace
