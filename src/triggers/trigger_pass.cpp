/*
 * Runs one pass of a trigger thread over its table. RunPass finds the due rows under a read lock
 * and copies their cells, then releases the lock. Fire then sends each row's request, works out
 * its next moment and passes that to WriteBack. WriteBack reopens the table for writing and
 * changes the row only if its key columns still hold what was read. logged_ and commitFailing_
 * outlive a pass, so a problem that repeats is logged once.
 */
#include "triggers/trigger_pass.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/db_cache.h"

namespace {

// Indices into kColumnNames and Row::cell; kColumns counts them.
enum Column {
  kEnable,
  kTrigger,
  kParam,
  kNextExecute,
  kUrl,
  kWasGood,
  kUser,
  kPass,
  kTimeout,
  kColumns
};
const char* const kColumnNames[kColumns] = {"Enable",      "Trigger",    "Param",
                                            "NextExecute", "ExecuteURL", "WasGood",
                                            "User",        "Pass",       "TimeoutSeconds"};

// Matches "TIME" in any case; null never matches.
bool IsTimeTrigger(const char* kind) { return kind && strcasecmp(kind, "TIME") == 0; }

const char* ResultName(FireResult result) {
  switch (result) {
    case FireResult::Good:
      return "good reply";
    case FireResult::NotGood:
      return "reply without the good text";
    case FireResult::NoTarget:
      return "no host or path in the URL";
    case FireResult::BadTarget:
      return "refused URL";
    case FireResult::Failed:
      return "request failed";
  }
  return "";
}

}  // namespace

struct TriggerTable::Row {
  // The record's index when it was read; WriteBack checks that it still names the same row.
  std::int64_t record = 0;
  std::string cell[kColumns];
};

int TriggerTable::RunPass(const TriggerPassSettings& settings) {
  // One moment per pass: every row is judged due against it and rescheduled from it.
  Moment now = settings.clock();
  std::string nowText = MomentText(now, settings.timeFormat.c_str());
  std::vector<Row> due;
  {
    DBLocker locker(DatabaseCache());
    FileTable* table = OpenDatabaseByPath(locker, path_.c_str(), RwLock::kRead, nullptr);
    if (!table) return 0;
    int field[kColumns];
    for (int c = 0; c < kColumns; ++c) field[c] = table->FieldIndex(kColumnNames[c]);
    auto cell = [&](std::int64_t r, int c) {
      const char* v = table->GetCell(r, field[c]);
      // Missing cells read as empty, so an empty NextExecute sorts before any moment and the row
      // is due at once.
      return v ? v : "";
    };
    for (std::int64_t r = 0; r < table->NumRecords(); ++r) {
      const char* enable = cell(r, kEnable);
      // Only the first letter of Enable counts, 'T' or 't', so "True" and "t" both enable the row.
      if ((enable[0] != 'T' && enable[0] != 't') || !IsTimeTrigger(cell(r, kTrigger))) continue;
      // A byte-wise text comparison stands in for comparing moments, which holds only while both
      // texts use the same format.
      if (std::strcmp(nowText.c_str(), cell(r, kNextExecute)) < 0) continue;
      Row row;
      row.record = r;
      // Cells are copied so the lock can be released before any request runs.
      for (int c = 0; c < kColumns; ++c) row.cell[c] = cell(r, c);
      due.push_back(std::move(row));
    }
  }
  // Firing starts after the lock's scope has closed, so pages are not held up while a server
  // answers.
  for (const Row& row : due) Fire(settings, row, nowText, now);
  // Malformed rows count too, although they are not fired.
  return static_cast<int>(due.size());
}

void TriggerTable::Fire(const TriggerPassSettings& settings, const Row& row,
                         const std::string& nowText, const Moment& now) {
  const std::string& pattern = row.cell[kParam];
  Moment next;
  PatternResult schedule = NextTriggerMoment(pattern.c_str(), now, &next);
  // A malformed row is neither fired nor written, so it stays due every pass; LogOnce keeps the
  // log from repeating.
  if (schedule == PatternResult::Malformed) {
    LogOnce(settings, row, "malformed schedule \"" + pattern + "\"; the row is not fired");
    return;
  }
  FireOptions options;
  long timeout = std::atol(row.cell[kTimeout].c_str());
  // Values outside 1 to 86399 seconds fall back to the default, including text that is not a
  // number, for which atol gives 0.
  options.timeoutSeconds =
      timeout > 0 && timeout < 86400 ? static_cast<int>(timeout) : settings.defaultTimeoutSeconds;
  options.maxReply = settings.maxReply;
  options.verifyCertificate = settings.verifyCertificate;
  std::string detail;
  FireResult result = FireTrigger(row.cell[kUrl], row.cell[kWasGood], row.cell[kUser],
                                  row.cell[kPass], options, &detail);
  if (result != FireResult::Good && settings.log)
    settings.log("Trigger " + row.cell[kUrl] + " in " + path_ + " at " + nowText + ": " +
                 ResultName(result) + (detail.empty() ? "" : " (" + detail + ")"));
  // A one-time pattern ends after this firing even when a next moment exists; Exhausted ends a
  // repeating one.
  bool finished = IsOneTimePattern(pattern.c_str()) || schedule == PatternResult::Exhausted;
  if (schedule == PatternResult::Exhausted && !IsOneTimePattern(pattern.c_str()) && settings.log)
    settings.log("Trigger " + row.cell[kUrl] + " in " + path_ + ": schedule \"" + pattern +
                 "\" has no further moment; the row is switched off");
  // Without a next moment the old text is kept, so WriteBack changes only Enable.
  std::string nextText = schedule == PatternResult::Next
                             ? MomentText(next, settings.timeFormat.c_str())
                             : row.cell[kNextExecute];
  int error = 0;
  // nullptr leaves Enable as it is.
  if (!WriteBack(row, finished ? "F" : nullptr, nextText, &error)) {
    if (settings.log)
      settings.log("Trigger " + row.cell[kUrl] + " in " + path_ +
                   ": the row changed while it fired; its schedule was not written");
  } else if (error == 0) {
    commitFailing_ = false;
  } else if (!commitFailing_) {
    // Said once until a commit succeeds again: the schedule stays in memory
    // and every pass tries again.
    commitFailing_ = true;
    if (settings.log)
      settings.log("The trigger table " + path_ + " could not be written, the file keeps its "
                   "earlier schedule: " + std::strerror(error));
  }
}

void TriggerTable::LogOnce(const TriggerPassSettings& settings, const Row& row,
                            const std::string& why) {
  // The key joins the record index, the schedule and the URL with tabs. Editing either text, or
  // the row moving, logs it again.
  std::string key = std::to_string(row.record) + '\t' + row.cell[kParam] + '\t' + row.cell[kUrl];
  // The key is stored even when there is no log function.
  if (!logged_.insert(key).second || !settings.log) return;
  settings.log("Trigger " + row.cell[kUrl] + " in " + path_ + ": " + why);
}

bool TriggerTable::WriteBack(const Row& row, const char* enable, const std::string& nextExecute,
                             int* error) {
  // With nothing to change, no write lock is taken and `error` stays untouched.
  if (!enable && nextExecute == row.cell[kNextExecute]) return true;
  DBLocker locker(DatabaseCache());
  FileTable* table = OpenDatabaseByPath(locker, path_.c_str(), RwLock::kWrite, nullptr);
  // A record index past the table's current count means rows were removed since the read.
  if (!table || row.record >= table->NumRecords()) return false;
  // Pages may have inserted or deleted rows meanwhile: write only into the
  // row that was read.
  for (int c : {kEnable, kTrigger, kParam, kNextExecute, kUrl}) {
    const char* now = table->GetCellByName(row.record, kColumnNames[c]);
    if (row.cell[c] != (now ? now : "")) return false;
  }
  if (enable) table->SetCellByName(row.record, kColumnNames[kEnable], enable);
  if (nextExecute != row.cell[kNextExecute])
    table->SetCellByName(row.record, kColumnNames[kNextExecute], nextExecute.c_str());
  // errno is cleared so a failing commit reports its own value and not a leftover one; EIO is used
  // when the commit sets none.
  errno = 0;
  if (table->Commit() != kDBOk) *error = errno ? errno : EIO;
  // Returns true even when the commit failed; the caller tells the cases apart by `error`.
  return true;
}
