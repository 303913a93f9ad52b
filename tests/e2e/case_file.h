// End-to-end case files: a sequence of sections, each starting with a line
// "=== kind [argument] [escaped]". See tests/e2e/README.md for the format.
#pragma once

#include <string>
#include <vector>

struct CaseSection {
  std::string kind;      // "file", "request", "request-body", "status", "headers", "body", ...
  std::string argument;  // path for the file kinds, else empty
  std::string content;   // text between this section line and the next (escapes decoded)
  int line = 0;          // line number of the section line, for messages
};

struct CaseFile {
  std::vector<CaseSection> sections;
  std::string error;  // set when the file cannot be read or is malformed
};

CaseFile ReadCaseFile(const std::string& path);

// Decodes \\ \n \r \t \0 and \xHH; other backslashes stay.
std::string DecodeEscapes(const std::string& text);
