// The browser table: user-agent prefixes with the HTML level and the
// secure-client flag of the clients they name, read once at start-up from
// "Browser Info.txt" and read-only afterwards (no lock needed).
#pragma once

#include <string>
#include <vector>

class BrowserTable {
 public:
  BrowserTable() = default;
  BrowserTable(const BrowserTable&) = delete;
  BrowserTable& operator=(const BrowserTable&) = delete;

  // Replaces the entries by the lines of `path`: prefix TAB number TAB flag.
  // Lines lacking a field are skipped; a missing file leaves the table empty.
  void Load(const char* path);

  // The first entry whose prefix begins `agent` (case-sensitive) decides.
  int HtmlLevel(const char* agent) const;        // 1 when none matches
  bool IsSecureClient(const char* agent) const;  // true only for the flag "T"

 private:
  struct Entry {
    std::string prefix;  // user-agent prefix
    int level;           // HTML level
    char flag;           // secure-client flag character
  };
  const Entry* Match(const char* agent) const;

  std::vector<Entry> entries_;  // in file order
};

// The table loaded at start-up (empty until then).
BrowserTable& TheBrowserTable();
