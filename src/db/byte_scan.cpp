#include "db/byte_scan.h"

using namespace byte_scan;

// Number of flagged bytes in a mask of 0x80 flags.
static int64_t CountFlags(uint64_t flags) {
  return static_cast<int64_t>(((flags >> 7) * kOnes) >> 56);
}

int64_t CountLineEnds(const char* p, const char* end) {
  int64_t count = 0;
  bool crBefore = false;  // the byte before `p` was a CR
  for (; end - p >= 8; p += 8) {
    uint64_t w = LoadWord(p);
    uint64_t cr = BytesEqual(w, '\r'), lf = BytesEqual(w, '\n');
    if (!(cr | lf)) {
      crBefore = false;
      continue;
    }
    int64_t pairs = CountFlags(cr & (lf >> 8)) + (crBefore && (lf & 0x80));
    count += CountFlags(cr) + CountFlags(lf) - pairs;
    crBefore = (cr >> 63) != 0;
  }
  for (; p < end; ++p) {
    if (*p == '\n') {
      if (!crBefore) ++count;
    } else if (*p == '\r') {
      ++count;
    }
    crBefore = *p == '\r';
  }
  return count;
}
