/*
 * Checks, without starting anything, the files start-up reads from the working folder, and
 * collects each problem with its file and line. CheckConfiguration drives one Checker through the
 * engine's preferences (account, mail folders, ODBC library), then the sandbox registry, where
 * each accepted row leads to that sandbox's preferences, error messages and triggers, and last the
 * engine's own error messages and triggers. Every table is read through ReadTableText, which keeps
 * line numbers as they are on disk so that a report points at the right row. CheckPrefs returns
 * its map of upper-cased keys for the later checks of the same file, and problems are appended in
 * the order they are found.
 */
#include "config/config_check.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "base/settings.h"
#include "config/sandbox_registry.h"
#include "mail/mail_folders.h"
#include "sql/odbc_library.h"
#include "triggers/trigger_moment.h"

namespace {

// One tab-separated table as written on disk, with its line numbers: the
// first line names the fields.
struct TableText {
  // False only when the file could not be opened; an empty file still counts as found, with no
  // fields and no rows.
  bool found = false;
  std::vector<std::string> fields;
  // `line` is the 1-based line on disk, counting the header and any blank lines that were skipped.
  struct Row {
    int line;
    std::vector<std::string> cells;
  };
  std::vector<Row> rows;

  // Index of the first header field equal to `name` without regard to case, or -1; for the header
  // "enable<TAB>Trigger", Field("Enable") is 0.
  int Field(const char* name) const {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (strcasecmp(fields[i].c_str(), name) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  // A missing field (-1) or a row shorter than the header yields a shared empty string, so callers
  // treat absent cells as empty without checking sizes.
  static const std::string& Cell(const Row& row, int field) {
    static const std::string kEmpty;
    return field >= 0 && static_cast<size_t>(field) < row.cells.size() ? row.cells[field] : kEmpty;
  }
};

// Always yields at least one cell: "a<TAB><TAB>b" gives "a", "" and "b", an empty line gives one
// empty cell, and a trailing tab gives a trailing empty cell.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

TableText ReadTableText(const std::string& path) {
  TableText table;
  // Opened in binary mode so line ends arrive as written; the '\r' of a CRLF line is removed
  // below.
  std::ifstream in(path, std::ios::binary);
  if (!in) return table;
  table.found = true;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first line is the header even when it is empty, and it never becomes a row.
    if (number == 1) {
      table.fields = SplitTabs(line);
      continue;
    }
    // Blank lines are dropped, but `number` has already counted them, so later rows keep their
    // true line numbers.
    if (line.empty()) continue;
    table.rows.push_back({number, SplitTabs(line)});
  }
  return table;
}

// Accepts what strtol reads as a base-10 integer (optional leading whitespace and sign) followed
// only by spaces: "12 " passes, while "12x", "1.5" and an out-of-range value fail.
bool IsNumber(const std::string& text) {
  if (text.empty()) return true;  // an empty number reads as 0
  char* end = nullptr;
  // Cleared first because strtol sets errno only on overflow and never resets it.
  errno = 0;
  std::strtol(text.c_str(), &end, 10);
  while (*end == ' ') ++end;
  // `end != text` rejects text with no digits at all, such as " " or "-".
  return errno == 0 && end != text.c_str() && *end == '\0';
}

// The path must exist, be a directory, and allow this process to create entries (W_OK) and reach
// them (X_OK).
bool IsWritableFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Gathers problems across every check of one run; CheckConfiguration returns its `problems`
// vector.
class Checker {
 public:
  std::vector<ConfigProblem> problems;

  void Report(const std::string& file, int line, const std::string& message) {
    problems.push_back({file, line, message});
  }

  // A preferences table (the engine's or a sandbox's). Returns the line of
  // each key's first row, by upper-cased key; `values` receives their values.
  std::map<std::string, std::pair<int, std::string>> CheckPrefs(const std::string& file,
                                                                bool required) {
    // Upper-cased key mapped to the line of its first row and that row's value.
    std::map<std::string, std::pair<int, std::string>> keys;
    TableText table = ReadTableText(file);
    // A missing optional file reports nothing, and the empty map lets the later checks fall back
    // to their defaults.
    if (!table.found) {
      if (required) Report(file, 0, "cannot be read: " + std::string(std::strerror(errno)));
      return keys;
    }
    // A bad header is reported, but the rows are still checked.
    if (table.fields.size() < 2) Report(file, 1, "the first line must name two fields, such as Preference<TAB>Value");
    for (const TableText::Row& row : table.rows) {
      // A row with no tab splits into a single cell.
      if (row.cells.size() < 2) {
        Report(file, row.line, "no tab between the preference's name and its value");
        continue;
      }
      const std::string& name = row.cells[0];
      const std::string& value = row.cells[1];
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Duplicates are found on the upper-cased key, so "EmailFolder" after "EMAILFOLDER" is
      // reported and its value is not recorded: the first row wins.
      if (auto seen = keys.find(upper); seen != keys.end()) {
        Report(file, row.line,
               name + " is set again (line " + std::to_string(seen->second.first) +
                   " wins; this row is ignored)");
        continue;
      }
      keys[upper] = {row.line, value};
      const SettingKey* key = FindSettingKey(name.c_str());
      // Only keys that the settings table gives a number slot are checked as numbers; a key
      // FindSettingKey does not know passes unchecked.
      if (key && key->number != SettingKey::kNoSlot && !IsNumber(value))
        Report(file, row.line, name + " must be a number, not \"" + value + "\"");
      if (upper == "SECUREFILEMODE" || upper == "INSECUREFILEMODE") {
        // An empty mode passes; any other character outside 0 to 7 is reported, so "0648" fails on
        // its '8'.
        if (!value.empty() && value.find_first_not_of("01234567") != std::string::npos)
          Report(file, row.line, name + " must be octal digits, not \"" + value + "\"");
      }
    }
    return keys;
  }

  void CheckAccount(const std::string& file,
                    const std::map<std::string, std::pair<int, std::string>>& keys) {
    auto row = keys.find("UNIXUSER");
    std::string account = row == keys.end() || row->second.second.empty() ? "www" : row->second.second;
    if (::getpwnam(account.c_str())) return;
    Report(file, row == keys.end() ? 0 : row->second.first,
           "UnixUser: no account \"" + account + "\" on this system; the engine would not start");
  }

  // The mail folders that are set must be folders the engine may write.
  void CheckMailFolders(const std::string& file, const char* sandboxFolder,
                        const std::map<std::string, std::pair<int, std::string>>& keys) {
    for (const char* name :
         {"EMAILFOLDER", "COMPLETEDEMAILFOLDER", "PROBLEMEMAILFOLDER", "EMAILLOGFOLDER"}) {
      auto row = keys.find(name);
      if (row == keys.end() || row->second.second.empty()) continue;
      // MailFolderPath resolves the value against `sandboxFolder`; the engine's own preferences
      // pass null.
      std::string folder = MailFolderPath(sandboxFolder, row->second.second.c_str());
      if (!IsWritableFolder(folder))
        Report(file, row->second.first, "mail folder " + folder + " is not a folder the engine can write");
    }
  }

  void CheckOdbc(const std::string& file,
                 const std::map<std::string, std::pair<int, std::string>>& keys) {
    auto row = keys.find("SQLLIBRARYPATH");
    if (row == keys.end() || row->second.second.empty()) return;
    static std::string reason;  // the check runs alone, before any thread
    reason.clear();
    // LoadOdbcLibrary reports its reason through a callback, and a lambda without captures can
    // only reach a static, hence `reason`.
    if (!LoadOdbcLibrary(row->second.second.c_str(), [](const char* m) { reason = m; }))
      Report(file, row->second.first, "SQLLibraryPath: " + (reason.empty() ? "cannot be loaded" : reason));
  }

  void CheckErrorMessages(const std::string& file) {
    TableText table = ReadTableText(file);
    if (!table.found) return;  // the built-in messages serve
    // The fields are looked up by name, so their column order in the file is free.
    int name = table.Field("Name"), message = table.Field("Message");
    if (name < 0 || message < 0) {
      Report(file, 1, "the first line must name the fields Name and Message");
      return;
    }
    std::map<std::string, int> seen;
    for (const TableText::Row& row : table.rows) {
      const std::string& key = TableText::Cell(row, name);
      // Covers both an empty Name cell and a row too short to have one.
      if (key.empty()) {
        Report(file, row.line, "a message without a name");
      } else if (auto earlier = seen.find(key); earlier != seen.end()) {
        Report(file, row.line, key + " is defined again (line " + std::to_string(earlier->second) + " wins)");
      } else {
        seen[key] = row.line;
      }
    }
  }

  void CheckTriggers(const std::string& file) {
    TableText table = ReadTableText(file);
    if (!table.found) return;
    int enable = table.Field("Enable"), kind = table.Field("Trigger"), param = table.Field("Param"),
        next = table.Field("NextExecute"), url = table.Field("ExecuteURL");
    if (enable < 0 || kind < 0 || param < 0 || next < 0 || url < 0) {
      Report(file, 1, "the first line must name the fields Enable, Trigger, Param, NextExecute and ExecuteURL");
      return;
    }
    for (const TableText::Row& row : table.rows) {
      const std::string& on = TableText::Cell(row, enable);
      // A row whose Enable cell does not start with 'T' or 't' is disabled and is not checked, so
      // "true" and "T" are checked while "yes" is not.
      if (on.empty() || (on[0] != 'T' && on[0] != 't')) continue;
      if (strcasecmp(TableText::Cell(row, kind).c_str(), "TIME") != 0) {
        Report(file, row.line, "unknown trigger kind \"" + TableText::Cell(row, kind) + "\" (TIME is the one kind)");
        continue;
      }
      Moment unused;
      // The schedule is tried against the current moment; only a Malformed result is reported, and
      // any other PatternResult passes.
      if (NextTriggerMoment(TableText::Cell(row, param).c_str(), MomentNow(), &unused) == PatternResult::Malformed)
        Report(file, row.line, "malformed schedule \"" + TableText::Cell(row, param) +
                                   "\" (six fields: year month day hour minute second, each * or a number)");
      if (TableText::Cell(row, url).empty()) Report(file, row.line, "no ExecuteURL");
    }
  }

  void CheckSandboxes(const std::string& file) {
    TableText table = ReadTableText(file);
    if (!table.found) return;
    // Sandbox rows are read by position: cell 0 is the name and cell 1 is the path prefix.
    if (table.fields.size() < 2) {
      Report(file, 1, "the first line must name at least two fields (name and path prefix)");
      return;
    }
    std::map<std::string, int> seen;
    for (const TableText::Row& row : table.rows) {
      const std::string& name = TableText::Cell(row, 0);
      // The prefix is tested first, so a row without one is skipped whatever its name is.
      if (TableText::Cell(row, 1).empty()) {
        Report(file, row.line, "sandbox \"" + name + "\" has no path prefix; the row is skipped");
        continue;
      }
      // A name must pass IsPlainSandboxName before it is joined into the folder path below.
      if (!IsPlainSandboxName(name.c_str())) {
        Report(file, row.line, "\"" + name + "\" is not one plain folder name; the row is skipped");
        continue;
      }
      if (auto earlier = seen.find(name); earlier != seen.end()) {
        Report(file, row.line, "sandbox " + name + " is registered again (line " +
                                   std::to_string(earlier->second) + ")");
        continue;
      }
      seen[name] = row.line;
      // Relative to the working folder, as are every other path this check reads.
      std::string folder = "SandBoxes/" + name + "/";
      struct stat info;
      if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Report(file, row.line, "sandbox " + name + ": no folder " + folder);
        continue;
      }
      std::string prefsFile = folder + "SandBoxPrefs";
      // SandBoxPrefs is optional; once it exists it counts as required, so a file that exists but
      // cannot be read is reported.
      if (::access(prefsFile.c_str(), F_OK) == 0) {
        auto keys = CheckPrefs(prefsFile, true);
        // A sandbox's mail folders resolve against the absolute path of its own folder.
        std::string absolute = AbsoluteFolder() + "/" + folder;
        CheckMailFolders(prefsFile, absolute.c_str(), keys);
      }
      // The sandbox's messages and triggers are checked even when it has no SandBoxPrefs.
      CheckErrorMessages(folder + "ErrorMessages.db");
      CheckTriggers(folder + "Triggers.db");
    }
  }

  // Falls back to "." when getcwd fails, for example when the path does not fit in the buffer.
  static std::string AbsoluteFolder() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : ".";
  }
};

}  // namespace

std::vector<ConfigProblem> CheckConfiguration() {
  Checker checker;
  // Name of the preferences file as found in the working folder.
  std::string prefsFile = FindPrefsFileName(".");
  // A missing preferences file is created with the defaults at start-up.
  bool hasPrefs = ::access(prefsFile.c_str(), F_OK) == 0;
  // Required only when the file exists, so a missing file is not reported, while one that exists
  // but cannot be read is.
  auto keys = checker.CheckPrefs(prefsFile, hasPrefs);
  // Runs even when `keys` is empty, and then checks that the account "www" exists.
  checker.CheckAccount(prefsFile, keys);
  checker.CheckMailFolders(prefsFile, nullptr, keys);
  checker.CheckOdbc(prefsFile, keys);
  checker.CheckSandboxes("VNTX_Sandbox.db");
  checker.CheckErrorMessages("ErrorMessages.db");
  checker.CheckTriggers("Triggers.db");
  return checker.problems;
}

// {"Triggers.db", 4, "no ExecuteURL"} gives "Triggers.db:4: no ExecuteURL".
std::string DescribeProblem(const ConfigProblem& problem) {
  return problem.file + ":" + std::to_string(problem.line) + ": " + problem.message;
}
