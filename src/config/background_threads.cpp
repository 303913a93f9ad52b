#include "config/background_threads.h"

#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "base/path_cleanup.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/settings.h"
#include "base/system_log.h"
#include "base/text_util.h"
#include "base/tick_count.h"
#include "config/engine_prefs.h"
#include "config/sandbox_prefs.h"
#include "config/sandbox_registry.h"
#include "mail/mail_folders.h"
#include "mail/mail_thread.h"
#include "triggers/trigger_thread.h"

namespace {

// A preference read by name from one table: the engine's or a sandbox's own.
using PrefReader = std::function<std::optional<std::string>(const char*)>;

// The engine's own row, also on a thread bound to a sandbox (whose by-name
// reads answer from the sandbox): the read is made in root mode.
std::optional<std::string> EnginePref(const char* name) {
  RequestData* request = CurrentRequest();
  std::int16_t previous = request ? request->rootMode : 0;
  if (request) request->rootMode = 1;
  const char* value = gEnginePrefs ? gEnginePrefs->GetPref(name) : nullptr;
  if (request) request->rootMode = previous;
  if (!value) return std::nullopt;
  return std::string(value);
}

PrefReader ReaderFor(SandboxPrefs* prefs) {
  return [prefs](const char* name) -> std::optional<std::string> {
    const char* value = prefs->GetPref(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::string Text(const PrefReader& read, const char* name) { return read(name).value_or(""); }

long Number(const PrefReader& read, const char* name) {
  long number = 0;
  return std::sscanf(Text(read, name).c_str(), "%ld", &number) == 1 ? number : 0;
}

// A tuning key of the engine: a sandbox's own row wins, else the engine's.
std::string Tuning(const PrefReader& read, const char* name) {
  std::optional<std::string> own = read(name);
  return own ? *own : Text(EnginePref, name);
}

bool IsOn(const std::string& value) {
  return !value.empty() && (value[0] == 'T' || value[0] == 't');
}

// The engine's EMailEnabled switches every mail thread; a missing row is on.
bool MailEnabled() {
  std::optional<std::string> enabled = EnginePref("EMailEnabled");
  return !enabled || IsOn(*enabled);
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

// The mail settings of one queue, read from `read`. `sandboxFolder` is null
// for the engine's queue. The server and its login come from the queue's own
// table only: a sandbox never sends with the engine's account.
void ReadMailSettings(const PrefReader& read, const char* sandboxFolder, MailQueueSettings* s,
                      const std::string& heloName) {
  s->queueFolder = MailFolderPath(sandboxFolder, Text(read, "EMailFolder").c_str());
  s->completedFolder = MailFolderPath(sandboxFolder, Text(read, "CompletedEMailFolder").c_str());
  s->problemFolder = MailFolderPath(sandboxFolder, Text(read, "ProblemEMailFolder").c_str());
  s->log.folder = MailFolderPath(sandboxFolder, Text(read, "EMailLogFolder").c_str());
  // The typed reads answer from the sandbox the thread is bound to.
  s->log.dateFormat = PrefTextValue(PrefText::DateFormat);
  s->log.timeFormat = PrefTextValue(PrefText::TimeFormat);
  s->log.mode = SecureFileMode();
  s->smtp.server = Text(read, "POPMailServer");
  s->smtp.port = Number(read, "MailSMTPPort");
  s->smtp.auth = Number(read, "MailAuthValid") != 0;
  s->smtp.user = Text(read, "MailAuthUser");
  s->smtp.password = Text(read, "MailAuthPassword");
  s->smtp.heloName = heloName;
  s->smtp.timeoutSeconds =
      static_cast<int>(std::strtol(Tuning(read, "MailTimeoutSeconds").c_str(), nullptr, 10));
  s->smtp.verifyCertificate = IsOn(Tuning(read, "MailVerifyCertificate"));
  s->retrySeconds = Number(EnginePref, "EMailSeconds");
  long hours = std::strtol(Tuning(read, "EMailMaxAgeHours").c_str(), nullptr, 10);
  s->maxAgeSeconds = (hours > 0 ? hours : 72) * 3600;
}

// The folders of a sandbox's queue as the sandbox check resolves them on the
// bound thread: its preferences are the tenant's, so each folder must lie
// inside the sandbox. False, with `*refused` naming the first preference
// outside, leaves the folders partly resolved: the pass must not run.
bool ConfineMailFolders(MailQueueSettings* s, const char** refused) {
  const std::pair<std::string*, const char*> folders[] = {
      {&s->queueFolder, "EMailFolder"},
      {&s->completedFolder, "CompletedEMailFolder"},
      {&s->problemFolder, "ProblemEMailFolder"},
      {&s->log.folder, "EMailLogFolder"},
  };
  for (const auto& [folder, key] : folders) {
    std::string usable;
    if (!AccessiblePath(folder->c_str(), false, false, &usable)) {
      *refused = key;
      return false;
    }
    if (usable.empty() || usable.back() != '/') usable += '/';
    *folder = std::move(usable);
  }
  return true;
}

// The trigger settings as the thread's binding sees them (the time format
// is the sandbox's own inside a sandbox).
void ReadTriggerSettings(TriggerPassSettings* settings) {
  settings->timeFormat = PrefTextValue(PrefText::TimeFormat);
  settings->defaultTimeoutSeconds =
      static_cast<int>(PrefNumberValue(PrefNumber::TCPTimeoutSeconds));
  long limit = PrefNumberValue(PrefNumber::TCPMaxAnswer);
  if (limit > 0) settings->maxReply = static_cast<std::size_t>(limit);
  std::optional<std::string> verify = EnginePref("TriggerVerifyCertificate");
  settings->verifyCertificate = !verify || IsOn(*verify);
  settings->log = [](const std::string& line) { SystemLog(line.c_str()); };
}

void EngineMailThread(StopSignal& stop) {
  bool on = MailEnabled();
  std::string heloName = OwnHostName();
  MailThreadHooks hooks;
  hooks.intervalSeconds = [] { return Number(EnginePref, "EMailSeconds"); };
  hooks.refresh = [on, heloName](MailQueueSettings* settings) {
    if (!on) return MailPass::End;
    ReadMailSettings(EnginePref, nullptr, settings, heloName);
    return MailPass::Run;
  };
  RunMailThread(hooks, stop);
}

void EngineTriggerThread(StopSignal& stop) {
  RunTriggerThread(
      [](TriggerTable* table, TriggerPassSettings* settings) {
        table->SetPath("Triggers.db");
        ReadTriggerSettings(settings);
        return TriggerPass::Run;
      },
      stop);
}

// The request record of one sandbox thread: bound to the thread for its whole
// life, with the sandbox's entry copied from the registry again every
// `refreshTicks` (under the registry's read lock), so sandbox-aware look-ups
// (database names, folders, typed preferences) use the sandbox.
class SandboxBinding {
 public:
  enum class State { Gone, Refreshed, Current };

  SandboxBinding(std::string name, std::int64_t refreshTicks,
                 const std::atomic<unsigned long>& registryLoads)
      : name_(std::move(name)), refreshTicks_(refreshTicks), registryLoads_(registryLoads) {
    SetCurrentRequest(&request_);
  }
  ~SandboxBinding() { SetCurrentRequest(nullptr); }
  SandboxBinding(const SandboxBinding&) = delete;
  SandboxBinding& operator=(const SandboxBinding&) = delete;

  // Gone when the sandbox is no longer registered or lost its preferences
  // (no thread serves such a sandbox); Refreshed when the entry was copied
  // again and the settings must be read again.
  State Refresh() {
    std::int64_t now = TickCount();
    unsigned long loads = registryLoads_.load();
    if (bound_ && now - lastRefresh_ <= refreshTicks_ && loads == seenLoads_)
      return State::Current;
    bound_ = true;
    lastRefresh_ = now;
    seenLoads_ = loads;
    if (!BindThreadToSandbox(name_.c_str(), &request_) || !request_.sandbox.preferences)
      return State::Gone;
    return State::Refreshed;
  }
  // The next Refresh copies the entry again.
  void Invalidate() { bound_ = false; }
  const SandboxEntry& Entry() const { return request_.sandbox; }

 private:
  const std::string name_;
  const std::int64_t refreshTicks_;
  const std::atomic<unsigned long>& registryLoads_;  // a new load makes the copy stale
  unsigned long seenLoads_ = 0;   // registry loads when the entry was copied
  RequestData request_;           // the thread's current request record
  bool bound_ = false;            // copied from the registry at least once
  std::int64_t lastRefresh_ = 0;  // tick count of the last copy
};

std::string Key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = UpperChar(c);
  return key;
}

}  // namespace

BackgroundThreads::~BackgroundThreads() { Stop(); }

void BackgroundThreads::StartMailThreads() {
  std::lock_guard<std::mutex> hold(lock_);
  if (stopped_ || mailStarted_) return;
  mailStarted_ = true;
  LaunchLocked([this] { EngineMailThread(stop_); });
  StartSandboxThreadsLocked();
}

void BackgroundThreads::StartTriggerThreads() {
  std::lock_guard<std::mutex> hold(lock_);
  if (stopped_ || triggersStarted_) return;
  triggersStarted_ = true;
  LaunchLocked([this] { EngineTriggerThread(stop_); });
  StartSandboxThreadsLocked();
}

void BackgroundThreads::StartSandboxThreads() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    StartSandboxThreadsLocked();
  }
  registryLoads_.fetch_add(1);
  stop_.Wake();
}

int BackgroundThreads::SandboxThreadsRunning() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(running_.size());
}

void BackgroundThreads::StartSandboxThreadsLocked() {
  if (stopped_) return;
  for (const SandboxEntry& entry : TheSandboxRegistry().Entries()) {
    if (!entry.preferences) continue;  // a sandbox without its own settings has no threads
    std::string name = entry.name;
    if (mailStarted_ && running_.insert({Kind::Mail, Key(name)}).second)
      LaunchLocked([this, name] { SandboxMailThread(name); });
    if (triggersStarted_ && running_.insert({Kind::Triggers, Key(name)}).second)
      LaunchLocked([this, name] { SandboxTriggerThread(name); });
  }
}

// Starts `body` with every signal blocked, so that signals meant for the
// request loop (SIGTERM ends it) are never taken by a background thread.
void BackgroundThreads::LaunchLocked(std::function<void()> body) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  threads_.emplace_back(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void BackgroundThreads::SandboxMailThread(const std::string& name) {
  SandboxBinding binding(name, refreshTicks_, registryLoads_);
  bool on = MailEnabled();
  std::string heloName = OwnHostName();
  MailQueueSettings named;  // the folders as the sandbox's preferences name them
  bool refusing = false;    // the last pass found a folder outside (logged once)
  MailThreadHooks hooks;
  hooks.intervalSeconds = [] { return Number(EnginePref, "EMailSeconds"); };
  hooks.refresh = [&](MailQueueSettings* settings) {
    if (!on) return MailPass::End;
    switch (binding.Refresh()) {
      case SandboxBinding::State::Gone:
        if (Retire(Kind::Mail, name)) return MailPass::End;
        binding.Invalidate();  // registered again meanwhile
        return MailPass::Skip;
      case SandboxBinding::State::Refreshed:
        ReadMailSettings(ReaderFor(binding.Entry().preferences), binding.Entry().folder, &named,
                         heloName);
        break;
      case SandboxBinding::State::Current:
        break;
    }
    if (!binding.Entry().mailer) return MailPass::Skip;
    // Checked at every pass, as the folders are used: the mail waits in its
    // queue until the preference names a folder inside the sandbox again.
    *settings = named;
    const char* refused = nullptr;
    if (!ConfineMailFolders(settings, &refused)) {
      if (!refusing) {
        std::string line = "Sandbox " + name + ": " + refused +
                           " names a folder outside the sandbox; its mail waits.";
        SystemLog(line.c_str());
      }
      refusing = true;
      return MailPass::Skip;
    }
    refusing = false;
    return MailPass::Run;
  };
  RunMailThread(hooks, stop_);
}

void BackgroundThreads::SandboxTriggerThread(const std::string& name) {
  SandboxBinding binding(name, refreshTicks_, registryLoads_);
  RunTriggerThread(
      [&](TriggerTable* table, TriggerPassSettings* settings) {
        switch (binding.Refresh()) {
          case SandboxBinding::State::Gone:
            if (Retire(Kind::Triggers, name)) return TriggerPass::End;
            binding.Invalidate();  // registered again meanwhile
            return TriggerPass::Skip;
          case SandboxBinding::State::Refreshed: {
            std::string path = std::string(binding.Entry().root) + "Triggers.db";
            CleanUpPath(path);
            table->SetPath(path);
            ReadTriggerSettings(settings);
            break;
          }
          case SandboxBinding::State::Current:
            break;
        }
        return binding.Entry().triggers ? TriggerPass::Run : TriggerPass::Skip;
      },
      stop_);
}

// Decided under the same lock that starting threads holds while it reads the
// registry, so a sandbox registered again at this moment either keeps this
// thread or gets a new one, never neither.
bool BackgroundThreads::Retire(Kind kind, const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  SandboxEntry entry{};
  if (TheSandboxRegistry().FindByName(name.c_str(), &entry) && entry.preferences) return false;
  running_.erase({kind, Key(name)});
  return true;
}

void BackgroundThreads::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    threads.swap(threads_);
  }
  stop_.Stop();
  for (std::thread& t : threads) t.join();
}

BackgroundThreads& TheBackgroundThreads() {
  static BackgroundThreads threads;
  return threads;
}

void StartMailThreads() { TheBackgroundThreads().StartMailThreads(); }
void StartTriggerThreads() { TheBackgroundThreads().StartTriggerThreads(); }
void StopBackgroundThreads() { TheBackgroundThreads().Stop(); }
