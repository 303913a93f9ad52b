#include "db/byte_scan.h"

// Both counts use memchr, which the C library runs many bytes at a time;
// table lines are long enough that the call per line costs little.
int64_t CountByte(const char* p, const char* end, char c) {
  int64_t count = 0;
  while ((p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p))))) {
    ++count;
    ++p;
  }
  return count;
}

int64_t CountLineEnds(const char* p, const char* end) {
  int64_t count = CountByte(p, end, '\r');
  for (const char* lf = p; (lf = static_cast<const char*>(std::memchr(lf, '\n', end - lf)));) {
    if (lf == p || lf[-1] != '\r') ++count;  // the LF of a CR LF was counted with its CR
    if (++lf == end) break;
  }
  return count;
}
