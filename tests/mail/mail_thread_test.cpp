/*
 * Tests RunMailThread, which calls the refresh hook for settings, delivers queued mail when it
 * answers Run, and sleeps on the shared StopSignal between passes. A pass whose refresh throws
 * must not end the thread. The loop ends when refresh returns End or the signal is stopped, and
 * stopping must wake a sleeping thread.
 */
#include "mail/mail_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "../support/smtp_recorder.h"
#include "../support/work_folder.h"
#include "base/stop_signal.h"
#include "mail/queue_file.h"

namespace {

using namespace std::chrono_literals;

TEST(MailThread, DeliversSurvivesAFailingPassAndEndsWhenToldOrStopped) {
  WorkFolder work;
  std::filesystem::create_directories("queue");
  SmtpRecorder receiver;
  WriteQueueFile("queue/", {{"to", "a@x.org"}, {"from", "b@x.org"}}, "hello", false, false, 0600);
  std::atomic<int> passes{0};
  MailThreadHooks hooks;
  hooks.intervalSeconds = [] { return 1L; };
  hooks.refresh = [&](MailQueueSettings* s) {
    int pass = ++passes;
    // The first pass fails before any settings are filled in; the thread must go on to the next
    // pass.
    if (pass == 1) throw std::runtime_error("settings unreadable");
    s->queueFolder = "queue/";
    s->smtp.server = "127.0.0.1";
    s->smtp.port = receiver.port();
    s->smtp.heloName = "engine.test";
    // Pass 2 delivers the message, and pass 3 ends the loop.
    return pass < 3 ? MailPass::Run : MailPass::End;
  };
  StopSignal stop;
  std::thread thread([&] { RunMailThread(hooks, stop); });
  thread.join();  // ends by itself at the third pass
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(receiver.Messages().size(), 1u);

  // Stopped once it sleeps (10 seconds), the thread must be woken at once.
  hooks.intervalSeconds = [] { return 0L; };  // means 10 seconds
  auto start = std::chrono::steady_clock::now();
  std::thread sleeper([&] { RunMailThread(hooks, stop); });
  // Polls for up to about five seconds until the thread sleeps, so Stop is sure to find it asleep.
  for (int i = 0; i < 5000 && stop.Sleepers() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(stop.Sleepers(), 1);
  stop.Stop();
  sleeper.join();
  // The bound is well under the ten-second sleep, so the thread was woken by Stop, not by its
  // timer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The count stays 3 because the thread was stopped in its sleep before it called refresh again.
  EXPECT_EQ(passes, 3);
}

}  // namespace
