/*
 * Reads the user-agent table from a text file and answers lookups by agent prefix. Load keeps a
 * line only if it has a non-empty prefix, a non-empty second field and a character after the
 * second tab. It stores the prefix, atoi of the second field and that character. Match returns the
 * first entry, in file order, whose prefix begins the agent.
 */
#include "engine/browser_table.h"

#include <cstdlib>
#include <cstring>

#include "base/text_lines.h"

namespace {

constexpr std::size_t kMaxLine = 399;

}  // namespace

void BrowserTable::Load(const char* path) {
  entries_.clear();
  ForEachTextLine(path, kMaxLine, [this](const std::string& line) {
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    bool complete =
        tab2 != std::string::npos && tab1 > 0 && tab2 > tab1 + 1 && tab2 + 1 < line.size();
    if (complete) {
      entries_.push_back(
          {line.substr(0, tab1), std::atoi(line.c_str() + tab1 + 1), line[tab2 + 1]});
    }
    return true;
  });
}

const BrowserTable::Entry* BrowserTable::Match(const char* agent) const {
  if (!agent) return nullptr;
  for (const Entry& e : entries_) {
    if (std::strncmp(agent, e.prefix.c_str(), e.prefix.size()) == 0) return &e;
  }
  return nullptr;
}

int BrowserTable::HtmlLevel(const char* agent) const {
  const Entry* e = Match(agent);
  // A null or unmatched agent gets level 1.
  return e ? e->level : 1;
}

bool BrowserTable::IsSecureClient(const char* agent) const {
  const Entry* e = Match(agent);
  return e && e->flag == 'T';
}

BrowserTable& TheBrowserTable() {
  static BrowserTable table;
  return table;
}
