// CEnginePrefs: the engine's settings, one key/value table ("vantix.ini" unless
// "version.txt" names another file). One instance lives for the process,
// published through gEnginePrefs once loaded; before that the free accessors
// below answer the built-in defaults, so code and tests that run without
// start-up see sensible values.
//
// Keys match without regard to case. Texts returned stay valid until the same
// key is changed; callers that keep a value copy it. Changes and number reads
// hold the object's re-entrant lock; cached text reads take no lock.
#pragma once

#include <cstddef>
#include <string>

#include "frontend/critical_section.h"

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
  Count
};

class CEnginePrefs {
 public:
  CEnginePrefs();
  ~CEnginePrefs();
  CEnginePrefs(const CEnginePrefs&) = delete;
  CEnginePrefs& operator=(const CEnginePrefs&) = delete;

  // Start-up only: finds the file name, opens or creates the table, caches
  // the texts, publishes this object through gEnginePrefs, writes missing
  // defaults into the table and parses the cached numbers.
  void LoadPrefs();

  // Value of the first row whose key equals `name`, or null; with `create` a
  // missing row is added with an empty value first.
  const char* GetPref(const char* name, bool create = false);
  // Leading "%ld" number of the value; 0 for a missing row or text.
  long GetPrefNumber(const char* name);
  // Replaces the first matching row or appends one, then refreshes the cached
  // copy of the key. Null name or value changes nothing. Writes no file.
  void SetPref(const char* name, const char* value);
  // SetPref only when no row matches `name`.
  void SetPrefDefault(const char* name, const char* value);
  // Writes the table to its file; returns the table's result code.
  int SavePrefs();

  // Cached values ("" for a key without a row).
  const char* Text(PrefText key) const;
  long Number(PrefNumber key) const;
  // Name of the preferences file as found at load ("vantix.ini" by default).
  const char* FileName() const { return fileName_; }

 private:
  void RefreshCache(const char* name);
  void StoreText(PrefText key, const char* value);

  static constexpr std::size_t kFileNameMax = 31;
  char fileName_[kFileNameMax + 1];                        // preferences file
  std::string* texts_[static_cast<int>(PrefText::Count)];  // cached texts, null: no row
  long numbers_[static_cast<int>(PrefNumber::Count)];      // cached numbers
  CCriticalSection lock_;  // changes and number reads
  class Store;
  Store* store_;  // the preferences table
};

// The process's preferences once start-up loaded them, else null.
extern CEnginePrefs* gEnginePrefs;

// Cached values of the loaded preferences; before loading, the built-in
// default of the key ("" or 0 when the key has none; CenturyBreak 25).
const char* PrefTextValue(PrefText key);
long PrefNumberValue(PrefNumber key);
// The first character of AutoCommit is T or t.
bool AutoCommitIsOn();
// SecureFileMode read as octal digits; 0660 when empty or not octal.
unsigned SecureFileMode();

// Name of the preferences file for a working folder: the field after a
// "prefs" field in "version.txt", else "vantix.ini".
std::string FindPrefsFileName(const char* folder);
// Value of `key` in the "CacheSizePrefs" file of `folder` (decimal, "100" when
// missing or empty, 0 for text).
long ReadCacheSizePref(const char* folder, const char* key);
