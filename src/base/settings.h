// The engine's settings as every layer reads them: the preference keys with
// their built-in defaults (the one table of defaults), and the source that
// answers them once start-up has installed one (the preferences store, behind
// the sandbox-aware source). Before a source is installed, and in tests that
// run without start-up, the readers below answer the defaults.
//
// Keys match without regard to case. The installed source must be safe to
// read from any thread: the preferences store keeps its values in an
// immutable snapshot that each change replaces atomically, with every text
// interned for the life of the process, so a text a reader holds is never
// freed.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>

// Keys whose text is cached so that per-request reads touch no table.
enum class PrefText {
  WebServerFolder,
  ServerApplicationType,
  CommandsAllowed,
  FirstMimeHeader,
  ValidDatabaseExtensions,
  CheckDatabaseExtensions,
  AutoCommit,
  CommandSecurity,
  InterpretAll,
  DateFormat,
  ShoppingCartFolder,
  OrdersFolder,
  ReadDateFormat,
  TimeFormat,
  CacheTemplates,
  ImmediateAppend,
  ValidTemplateExtensions,
  POPMailServer,
  MailSMTPPort,
  MailAuthUser,
  MailAuthValid,
  MailAuthPassword,
  EMailLogFolder,
  EMailSeconds,
  EMailFolder,
  ProblemEMailFolder,
  CompletedEMailFolder,
  CheckTemplateExtensions,
  CheckTemplateInterval,
  SecureFileMode,
  InsecureFileMode,
  LineItemChangePassword,
  CompletedFolder,
  ProblemsFolder,
  ShellAllowed,
  TextCipherKey,
  ScramblerSeed,
  SandboxDataSources,
  StateStore,
  Count
};

// Keys whose number is parsed once at load and after each change.
enum class PrefNumber {
  SynchThreads,
  InsecureTextVars,
  MaxFound,
  DeadlockSeconds,
  TemplateCacheSize,
  MaxAppends,
  DebugLevel,
  LogError,
  DisplayError,
  CatchSignal,
  LimitThreads,
  PreParseScript,
  PurchaseTimeStamp,
  PostParseScript,
  SafeWriteDatabase,
  AbsolutePath,
  ZapNulls,
  CartMode,
  MathUseDateFormat,
  CenturyBreak,
  SweepCartFrequency,
  ShellTimeoutSeconds,
  ShellOutputLimit,
  MaxSpawnThreads,
  MaxWaitForFileSeconds,
  MaxArrayElements,
  MaxPageOutput,
  MaxPageSteps,
  RequestThreads,
  TCPTimeoutSeconds,
  TCPMaxAnswer,
  SlowPageSeconds,
  Count
};

// One known key: its name, the default a preferences file receives when the
// key has no row (null: none), and its cached text or number slot.
struct SettingKey {
  static constexpr int kNoSlot = -1;
  const char* name;
  const char* defaultValue;
  int text;    // PrefText slot or kNoSlot
  int number;  // PrefNumber slot or kNoSlot
};

// Every known key, in the order defaults are written (a fresh file lists
// them in this order).
std::span<const SettingKey> SettingKeys();
// The key named `name` (ignoring case), or null.
const SettingKey* FindSettingKey(const char* name);

// CenturyBreak counts 25 unless set to 0..99.
constexpr long kDefaultCenturyBreak = 25;
long CheckedCenturyBreak(long value);

// One state of every cached key, immutable once published.
struct SettingsSnapshot {
  const char* texts[static_cast<int>(PrefText::Count)] = {};  // interned; null: no row
  long numbers[static_cast<int>(PrefNumber::Count)] = {};
  const char* fileName = nullptr;  // interned name of the preferences file
};

// Where a source keeps its snapshot: replacing it and taking a reference to it
// are atomic for readers (a short internal lock, which the thread sanitizer
// understands), and a reader's reference keeps its snapshot alive.
//
// A page pins what it reads (SettingsPagePin): from its first read of a slot
// to its end it sees that one snapshot, so a reload while it runs never gives
// it a mix of old and new values; what the page itself stores it sees at once.
class SettingsSnapshotSlot {
 public:
  SettingsSnapshotSlot();
  // The current snapshot, unpinned: what a change copies from.
  std::shared_ptr<const SettingsSnapshot> Load() const;
  void Store(std::shared_ptr<const SettingsSnapshot> next);
  // Runs `read` on the snapshot this thread's page has pinned (pinning the
  // current one at the first read), or on the current one outside a page.
  // What `read` returns must not point into the snapshot (texts are interned).
  template <class Read>
  auto With(Read read) const {
    if (const SettingsSnapshot* pinned = Pinned()) return read(*pinned);
    std::shared_ptr<const SettingsSnapshot> current = Load();
    return read(*current);
  }

 private:
  const SettingsSnapshot* Pinned() const;  // null outside a page

  const unsigned long id_;                           // tells slots apart in pins
  mutable std::mutex lock_;                          // guards current_
  std::shared_ptr<const SettingsSnapshot> current_;  // may be null
};

// Pins, for this thread, every snapshot the page reads until the pin ends.
// Nested pins share the outer one.
class SettingsPagePin {
 public:
  SettingsPagePin();
  ~SettingsPagePin();
  SettingsPagePin(const SettingsPagePin&) = delete;
  SettingsPagePin& operator=(const SettingsPagePin&) = delete;

 private:
  bool outer_;
};

// A copy of `text` that lives for the rest of the process; equal texts share
// one copy. Null stays null.
const char* InternSettingText(const char* text);

// What an installed source answers. Texts it returns must stay valid for the
// life of the process.
class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  virtual const char* Text(PrefText key) const = 0;  // "" for a key without a row
  virtual long Number(PrefNumber key) const = 0;
  virtual const char* FileName() const = 0;  // the preferences file's name
};

// Installs `source` (null: back to the defaults). The source is not owned.
void InstallSettingsSource(const SettingsSource* source);
const SettingsSource* InstalledSettingsSource();

// The installed source's value; without one the key's built-in default ("" or
// 0 when the key has none; CenturyBreak 25).
const char* PrefTextValue(PrefText key);
long PrefNumberValue(PrefNumber key);
// The key's built-in default, "" when it has none: what readers fall back to
// when a setting is empty.
const char* PrefTextDefault(PrefText key);
// The key's name as a preferences file writes it.
const char* PrefTextName(PrefText key);
// The first character of AutoCommit is T or t.
bool AutoCommitIsOn();
// SecureFileMode read as octal digits; 0660 when empty or not octal.
unsigned SecureFileMode();
// Name of the installed preferences file, or null before one is installed.
const char* InstalledPrefsFileName();

// Name of the preferences file for a working folder: the field after a
// "prefs" field in "version.txt", else "vantix.ini".
std::string FindPrefsFileName(const char* folder);
// Value of `key` in the "CacheSizePrefs" file of `folder` (decimal, "100" when
// missing or empty, 0 for text).
long ReadCacheSizePref(const char* folder, const char* key);
