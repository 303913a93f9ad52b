/*
 * Reads end-to-end case files into a CaseFile. Each line starting with "=== " opens a section, and
 * ParseSectionLine checks its kind, optional path and escaped flag against fixed sets. The
 * following lines become that section's content. Text before the first section is ignored, and an
 * unreadable file or the first malformed section line stops reading with an error text. Escaped
 * sections go through DecodeEscapes once their content is complete.
 */
#include "case_file.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {
// Built once: the nine fixed kinds plus headers, body, stderr and file-after, each also in -regex
// and -not-regex form, 21 kinds in all.
const std::set<std::string> kKinds = [] {
  std::set<std::string> kinds = {"file",   "fifo",    "remove",       "request",  "request-body",
                                 "status", "no-file", "engine-exits", "no-stress"};
  // Each of these texts also has a regex found in it and one found nowhere in it.
  for (std::string text : {"headers", "body", "stderr", "file-after"}) {
    for (const char* ending : {"", "-regex", "-not-regex"}) kinds.insert(text + ending);
  }
  return kinds;
}();
const std::set<std::string> kKindsWithPath = {
    "file", "fifo", "remove", "file-after", "file-after-regex", "file-after-not-regex", "no-file"};

// A path of a case names a file in the document root or the working folder;
// any other (which the harness could not map) makes the case malformed.
bool IsCasePath(const std::string& path) {
  // rfind with position 0 tests a prefix. Any ".." anywhere is rejected, even inside a name such
  // as a..b.
  return (path.rfind("site/", 0) == 0 || path.rfind("engine/", 0) == 0) &&
         path.find("..") == std::string::npos;
}

int HexValue(char c) {
  // A hex digit of either case, or -1 so the caller can reject the pair.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses "=== kind [argument] [escaped]" into `section`; returns an error text.
std::string ParseSectionLine(const std::string& line, CaseSection* section, bool* escaped) {
  // substr(4) skips the "=== " prefix the caller already matched. Words split on whitespace, so a
  // path cannot hold spaces.
  std::istringstream words(line.substr(4));
  words >> section->kind;
  if (!kKinds.count(section->kind)) return "unknown section kind '" + section->kind + "'";
  if (kKindsWithPath.count(section->kind)) {
    if (!(words >> section->argument)) return "section '" + section->kind + "' needs a path";
    if (!IsCasePath(section->argument))
      return "the path '" + section->argument + "' does not start with site/ or engine/";
  }
  std::string flag;
  *escaped = false;
  // Only "escaped" may follow the kind and path, and repeating it is allowed.
  while (words >> flag) {
    if (flag != "escaped") return "unknown flag '" + flag + "'";
    *escaped = true;
  }
  return "";
}
}  // namespace

std::string DecodeEscapes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // A backslash as the last character is copied as it is.
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    // Position k in kFrom maps to position k in kTo; kTo is built with length 5 so that its NUL is
    // kept.
    static const std::string kFrom = "\\nrt0", kTo = std::string("\\\n\r\t\0", 5);
    if (std::size_t k = kFrom.find(next); k != std::string::npos) {
      out += kTo[k];
      ++i;
    } else if (next == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0 &&
               HexValue(text[i + 3]) >= 0) {
      // Two hex digits give one byte, so \x0a yields 10. With fewer digits the backslash is copied
      // by the else branch, and the x follows as a plain character.
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      out += c;
    }
  }
  return out;
}

CaseFile ReadCaseFile(const std::string& path) {
  CaseFile file;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.error = "cannot read " + path;
    return file;
  }
  std::string line;
  bool escaped = false;
  bool firstLine = true;
  // getline strips only the LF, so a CR LF file keeps a CR at the end of each content line.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("=== ", 0) == 0) {
      // escaped still holds the previous section's flag here, because ParseSectionLine overwrites
      // it just after. The finished section is therefore decoded before the next one starts.
      if (!file.sections.empty() && escaped)
        file.sections.back().content = DecodeEscapes(file.sections.back().content);
      CaseSection section;
      section.line = number;
      std::string problem = ParseSectionLine(line, &section, &escaped);
      if (!problem.empty()) {
        // Errors read path:line: problem, and the sections parsed so far are kept.
        file.error = path + ":" + std::to_string(number) + ": " + problem;
        return file;
      }
      file.sections.push_back(section);
      firstLine = true;
      continue;
    }
    // Text before the first section is a free comment.
    if (file.sections.empty()) continue;
    std::string& content = file.sections.back().content;
    // Lines are joined with \n, and the last line gets none.
    if (!firstLine) content += '\n';
    content += line;
    firstLine = false;
  }
  // The last section is decoded here, since no later section line triggers it.
  if (!file.sections.empty() && escaped)
    file.sections.back().content = DecodeEscapes(file.sections.back().content);
  return file;
}
