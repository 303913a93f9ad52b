// Line-by-line reading of the engine's small plain-text settings files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Hands each line of `path` (cut at its first CR or LF, and to `maxLine`
// characters; the rest of a longer line is skipped) to `visit` until it
// returns false. A file that cannot be opened has no lines.
template <typename Visit>
void ForEachTextLine(const std::string& path, std::size_t maxLine, Visit visit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::vector<char> buf(maxLine + 2);
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), f)) {
    std::string line(buf.data());
    bool wholeLine = !line.empty() && line.back() == '\n';
    line.resize(line.find_first_of("\r\n") == std::string::npos ? line.size()
                                                                : line.find_first_of("\r\n"));
    if (line.size() > maxLine) line.resize(maxLine);
    if (!wholeLine) {
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    if (!visit(line)) break;
  }
  std::fclose(f);
}
