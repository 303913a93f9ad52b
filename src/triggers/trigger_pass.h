// TriggerTable: the passes of one trigger thread over its "Triggers.db".
// Owned by that thread; the table itself is shared with pages through the
// database cache and is locked only while rows are read or one row is
// written back, never while a request is under way.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "triggers/trigger_moment.h"
#include "triggers/trigger_request.h"

struct TriggerPassSettings {
  std::string timeFormat;                       // of the moment texts
  int defaultTimeoutSeconds = 30;               // for rows whose TimeoutSeconds is 0
  std::size_t maxReply = 1048576;               // reply bytes read per firing
  bool verifyCertificate = true;                // of https servers
  std::function<Moment()> clock = MomentNow;    // the current moment
  std::function<void(const std::string&)> log;  // failures worth an administrator's look
};

class TriggerTable {
 public:
  explicit TriggerTable(std::string path) : path_(std::move(path)) {}
  TriggerTable(const TriggerTable&) = delete;
  TriggerTable& operator=(const TriggerTable&) = delete;

  // Fires every enabled "TIME" row that is due and writes its next moment
  // (or, for a one-time or finished pattern, Enable "F") back into the row
  // it read, then commits the table. Returns the number of rows due.
  int RunPass(const TriggerPassSettings& settings);

  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }

 private:
  struct Row;
  void Fire(const TriggerPassSettings& settings, const Row& row, const std::string& nowText,
            const Moment& now);
  void LogOnce(const TriggerPassSettings& settings, const Row& row, const std::string& why);
  // False when the row changed meanwhile; `error` receives the errno of a
  // commit that failed (the change then stays in the cached table).
  bool WriteBack(const Row& row, const char* enable, const std::string& nextExecute, int* error);

  std::string path_;              // the trigger table
  std::set<std::string> logged_;  // rows already reported as malformed
  bool commitFailing_ = false;    // the last commit failed and was reported
};
