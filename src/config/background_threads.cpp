#include "config/background_threads.h"

#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/stop_signal.h"
#include "base/system_log.h"
#include "config/engine_prefs.h"
#include "mail/mail_folders.h"
#include "mail/mail_thread.h"
#include "triggers/trigger_thread.h"

namespace {

// True for the first caller only.
bool FirstCall(std::atomic<bool>* started) { return !started->exchange(true); }

std::atomic<bool> gMailStarted{false};
std::atomic<bool> gTriggersStarted{false};

CStopSignal gStop;                  // wakes and ends every background thread
std::mutex gThreadsLock;            // guards gThreads
std::vector<std::thread> gThreads;  // joined by StopBackgroundThreads

// Starts `body` with every signal blocked, so that signals meant for the
// request loop (SIGTERM ends it) are never taken by a background thread.
void Launch(std::function<void()> body) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  {
    std::lock_guard<std::mutex> hold(gThreadsLock);
    gThreads.emplace_back(std::move(body));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A copy of a preference read by name ("" without a row).
std::string PrefCopy(const char* name) {
  const char* value = gEnginePrefs ? gEnginePrefs->GetPref(name) : nullptr;
  return value ? value : "";
}

long PrefNumber(const char* name) { return gEnginePrefs ? gEnginePrefs->GetPrefNumber(name) : 0; }

bool IsOn(const std::string& value) {
  return !value.empty() && (value[0] == 'T' || value[0] == 't');
}

// This host's official name for EHLO; a fixed name when it cannot be found.
std::string OwnHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !*name) return "localhost.localdomain";
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  std::string official = name;
  if (getaddrinfo(name, nullptr, &hints, &found) == 0 && found && found->ai_canonname)
    official = found->ai_canonname;
  if (found) freeaddrinfo(found);
  return official;
}

// The engine's mail settings as they stand at the start of a pass.
void ReadMailSettings(MailQueueSettings* s, const std::string& heloName) {
  s->queueFolder = MailFolderPath(nullptr, PrefCopy("EMailFolder").c_str());
  s->completedFolder = MailFolderPath(nullptr, PrefCopy("CompletedEMailFolder").c_str());
  s->problemFolder = MailFolderPath(nullptr, PrefCopy("ProblemEMailFolder").c_str());
  s->log.folder = MailFolderPath(nullptr, PrefCopy("EMailLogFolder").c_str());
  s->log.dateFormat = PrefTextValue(PrefText::DateFormat);
  s->log.timeFormat = PrefTextValue(PrefText::TimeFormat);
  s->log.mode = SecureFileMode();
  s->smtp.server = PrefCopy("POPMailServer");
  s->smtp.port = PrefNumber("MailSMTPPort");
  s->smtp.auth = PrefNumber("MailAuthValid") != 0;
  s->smtp.user = PrefCopy("MailAuthUser");
  s->smtp.password = PrefCopy("MailAuthPassword");
  s->smtp.heloName = heloName;
  s->smtp.timeoutSeconds = static_cast<int>(PrefNumber("MailTimeoutSeconds"));
  s->smtp.verifyCertificate = IsOn(PrefCopy("MailVerifyCertificate"));
  s->retrySeconds = PrefNumber("EMailSeconds");
  long hours = PrefNumber("EMailMaxAgeHours");
  s->maxAgeSeconds = (hours > 0 ? hours : 72) * 3600;
}

void EngineMailThread() {
  std::string enabled = PrefCopy("EMailEnabled");
  bool on = enabled.empty() || IsOn(enabled);  // a missing row counts as on
  std::string heloName = OwnHostName();
  MailThreadHooks hooks;
  hooks.intervalSeconds = [] { return PrefNumber("EMailSeconds"); };
  hooks.refresh = [on, heloName](MailQueueSettings* settings) {
    if (!on) return MailPass::End;
    ReadMailSettings(settings, heloName);
    return MailPass::Run;
  };
  RunMailThread(hooks, gStop);
}

void EngineTriggerThread() {
  RunTriggerThread(
      [](CTriggerTable* table, TriggerPassSettings* settings) {
        table->SetPath("Triggers.db");
        settings->timeFormat = PrefTextValue(PrefText::TimeFormat);
        settings->defaultTimeoutSeconds =
            static_cast<int>(PrefNumberValue(PrefNumber::TCPTimeoutSeconds));
        long limit = PrefNumberValue(PrefNumber::TCPMaxAnswer);
        if (limit > 0) settings->maxReply = static_cast<std::size_t>(limit);
        std::string verify = PrefCopy("TriggerVerifyCertificate");
        settings->verifyCertificate = verify.empty() || IsOn(verify);
        settings->log = [](const std::string& line) { SystemLog(line.c_str()); };
        return TriggerPass::Run;
      },
      gStop);
}

}  // namespace

void StartMailThreads() {
  if (!FirstCall(&gMailStarted)) return;
  Launch(EngineMailThread);
}

void StartTriggerThreads() {
  if (!FirstCall(&gTriggersStarted)) return;
  Launch(EngineTriggerThread);
}

void StopBackgroundThreads() {
  gStop.Stop();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(gThreadsLock);
    threads.swap(gThreads);
  }
  for (std::thread& t : threads) t.join();
}
