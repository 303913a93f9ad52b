/*
 * Rebuilds the generated tables of two documentation pages from the engine's own data while
 * keeping the handwritten last column. Section finds the text between a name's begin and end
 * markers. ReadNotes collects the notes already on the page by row key, and each builder writes
 * fresh rows that take their note back from that map. Replaced then splices the new table between
 * the unchanged markers. RowsWithoutNotes uses ReadNotes to list the rows still lacking a note.
 */
#include "doc_tables.h"

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "base/settings.h"

namespace {
using Notes = std::map<std::string, std::string>;

std::string Begin(const std::string& name) { return "<!-- generated:" + name + " begin -->\n"; }
std::string End(const std::string& name) { return "<!-- generated:" + name + " end -->"; }

std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table row, split at pipes that no backslash escapes.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  // Starting at 1 skips the row's leading pipe, and text after the last pipe is not a cell. An
  // escaped "\|" stays in the cell together with its backslash. For example, "| `a` | x |" gives
  // "`a`" and "x".
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|' && row[i - 1] != '\\') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The generated part of `page` between the markers of `name`, or npos.
bool Section(const std::string& page, const std::string& name, std::size_t* start,
             std::size_t* end) {
  *start = page.find(Begin(name));
  *end = page.find(End(name));
  // Both markers must exist, with the end after the begin.
  if (*start == std::string::npos || *end == std::string::npos || *end < *start) return false;
  *start += Begin(name).size();
  return true;
}

// The notes (last column) of the rows in the generated part, by the key in
// the first column's code span.
Notes ReadNotes(const std::string& page, const std::string& name) {
  Notes notes;
  std::size_t start, end;
  if (!Section(page, name, &start, &end)) return notes;
  std::istringstream rows(page.substr(start, end - start));
  for (std::string row; std::getline(rows, row);) {
    std::vector<std::string> cells = Cells(row);
    // The header and the "|---|" row are skipped because their first cell is not a code span.
    if (cells.size() < 2 || cells[0].size() < 3 || cells[0][0] != '`') continue;
    // The backticks are stripped, so "`Port`" becomes the key "Port". A later row with the same
    // key overwrites the earlier one.
    notes[cells[0].substr(1, cells[0].size() - 2)] = cells.back();
  }
  return notes;
}

std::string Code(const std::string& text) {
  std::string escaped;
  // An unescaped pipe would end the table cell.
  for (char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return "`" + escaped + "`";
}

std::string Replaced(const std::string& page, const std::string& name, const std::string& table,
                     std::string* error) {
  std::size_t start, end;
  if (!Section(page, name, &start, &end)) {
    *error = "no markers " + Begin(name) + "... " + End(name);
    return "";
  }
  return page.substr(0, start) + table + page.substr(end);
}
}  // namespace

std::string WithPreferencesTable(const std::string& page, std::string* error) {
  Notes notes = ReadNotes(page, "preferences");
  std::string table =
      "| Key | Default | Read as | Meaning |\n"
      "|---|---|---|---|\n";
  for (const SettingKey& key : SettingKeys()) {
    // A null default means the key has no row of its own, while a default equal to "" is shown as
    // *(empty)*.
    std::string value = !key.defaultValue        ? "*(no row)*"
                        : *key.defaultValue == 0 ? "*(empty)*"
                                                 : Code(key.defaultValue);
    std::string kind = key.number != SettingKey::kNoSlot ? "number"
                       : key.text != SettingKey::kNoSlot ? "text"
                                                         : "by name";
    // operator[] gives "" for a key not yet on the page, so a new row gets an empty note.
    table += "| " + Code(key.name) + " | " + value + " | " + kind + " | " + notes[key.name] +
             " |\n";
  }
  return Replaced(page, "preferences", table, error);
}

std::string WithErrorsTable(const std::string& page, const std::string& errorMessagesDb,
                            std::string* error) {
  Notes notes = ReadNotes(page, "errors");
  std::string table =
      "| Name | Parameters | Message | Cause |\n"
      "|---|---|---|---|\n";
  std::istringstream rows(errorMessagesDb);
  std::string row;
  // The first line holds field names, not an error.
  std::getline(rows, row);  // the field names
  while (std::getline(rows, row)) {
    // A CRLF file would otherwise leave "\r" at the end of each message.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    std::size_t tab = row.find('\t');
    if (tab == std::string::npos) continue;
    std::string name = row.substr(0, tab), message = row.substr(tab + 1);
    std::set<std::string> params;
    // Each "[param…]" up to its ']' names a parameter, without the brackets. The set removes
    // repeats and sorts them, so "[param2] [param1] [param2]" is listed as "param1, param2".
    for (std::size_t at = 0; (at = message.find("[param", at)) != std::string::npos; ++at) {
      std::size_t close = message.find(']', at);
      if (close != std::string::npos) params.insert(message.substr(at + 1, close - at - 1));
    }
    std::string list;
    for (const std::string& p : params) list += (list.empty() ? "" : ", ") + p;
    table += "| " + Code(name) + " | " + (list.empty() ? "none" : list) + " | " + Code(message) +
             " | " + notes[name] + " |\n";
  }
  return Replaced(page, "errors", table, error);
}

std::string RowsWithoutNotes(const std::string& page, const std::string& name) {
  std::string keys;
  for (const auto& [key, note] : ReadNotes(page, name))
    if (note.empty()) keys += (keys.empty() ? "" : ", ") + key;
  return keys;
}
