// CriteriaParams: reads criteria keys out of a search's parameter list.
//
// A key K (a field or group name followed by a keyword, upper case) is found
// in the first parameter not yet used whose name holds K at its first, second
// or third character; it matches when K starts the name, or follows one of the
// two-letter operator prefixes, and the name ends after K or with "RQ". Each
// parameter is used by at most one key. The names are indexed once so that
// repeated lookups stay linear in the number of parameters.
//
// Borrows the parameter list, which must outlive this object and stay
// unchanged while it is used. Not thread-safe; one per search.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/search_term.h"

class CgiParameters;

class CriteriaParams {
 public:
  explicit CriteriaParams(const CgiParameters& params);
  CriteriaParams(const CriteriaParams&) = delete;
  CriteriaParams& operator=(const CriteriaParams&) = delete;

  // What a matching parameter carried.
  struct Hit {
    const char* value = "";
    SearchOp prefix = SearchOp::kNone;  // the operator written before K
    bool required = false;              // the name ended in "RQ"
  };

  // Looks up `key` (upper case) and marks the matching parameter used.
  bool Take(const std::string& key, Hit* hit);
  // The value of `key` when a parameter matches it, else null.
  const char* TakeValue(const std::string& key);

 private:
  using Entry = std::pair<int, int>;  // parameter index, offset of the candidate
  bool Matches(int param, int offset, const std::string& key, Hit* hit);
  bool TakeScanning(const std::string& key, Hit* hit);
  static uint32_t BucketOf(const char* upper);

  const CgiParameters& params_;
  std::vector<std::string> upperNames_;                       // parameter names, upper-cased
  std::vector<char> used_;                                    // per parameter: consumed by a key
  std::unordered_map<uint32_t, std::vector<Entry>> buckets_;  // by the 4 bytes at an offset
  std::unordered_map<std::string, std::size_t> cursors_;  // per key: bucket entries passed for good
};
