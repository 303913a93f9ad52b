#include "db/criteria_params.h"

#include <cstring>

#include "base/cgi_parameters.h"
#include "base/text_util.h"

namespace {

// Keys are at least this long; candidates are bucketed by their first bytes.
constexpr std::size_t kBucketBytes = 4;
// K may start at the name's first, second or third character.
constexpr int kOffsets = 3;

}  // namespace

uint32_t CriteriaParams::BucketOf(const char* upper) {
  uint32_t bucket;
  std::memcpy(&bucket, upper, kBucketBytes);
  return bucket;
}

CriteriaParams::CriteriaParams(const CgiParameters& params) : params_(params) {
  int count = params.GetCount();
  upperNames_.resize(count);
  used_.assign(count, 0);
  for (int i = 0; i < count; ++i) {
    std::string& name = upperNames_[i];
    name = params.GetName(i) ? params.GetName(i) : "";
    for (char& c : name) c = UpperChar(c);
    for (int offset = 0; offset < kOffsets; ++offset) {
      if (name.size() < offset + kBucketBytes) break;
      buckets_[BucketOf(name.c_str() + offset)].emplace_back(i, offset);
    }
  }
}

// `param` holds `key` first at `offset`: the lookup ends here either way.
bool CriteriaParams::Matches(int param, int offset, const std::string& key, Hit* hit) {
  const std::string& name = upperNames_[param];
  SearchOp prefix = SearchOp::kNone;
  if (offset == 2) {
    prefix = SearchOpFromText(name.c_str());
    if (prefix == SearchOp::kNone) return false;
  } else if (offset != 0) {
    return false;
  }
  const char* rest = name.c_str() + offset + key.size();
  if (*rest && std::strcmp(rest, "RQ") != 0) return false;
  used_[param] = 1;
  hit->value = params_.GetValue(param) ? params_.GetValue(param) : "";
  hit->prefix = prefix;
  hit->required = *rest != 0;
  return true;
}

bool CriteriaParams::TakeScanning(const std::string& key, Hit* hit) {
  for (std::size_t i = 0; i < upperNames_.size(); ++i) {
    if (used_[i]) continue;
    std::size_t at = upperNames_[i].find(key);
    if (at < kOffsets) return Matches(static_cast<int>(i), static_cast<int>(at), key, hit);
  }
  return false;
}

bool CriteriaParams::Take(const std::string& key, Hit* hit) {
  if (key.size() < kBucketBytes) return TakeScanning(key, hit);
  auto bucket = buckets_.find(BucketOf(key.c_str()));
  if (bucket == buckets_.end()) return false;
  const std::vector<Entry>& entries = bucket->second;
  // Entries before the cursor are used or do not hold the key: skip them for good.
  std::size_t& cursor = cursors_[key];
  for (std::size_t i = cursor; i < entries.size(); ++i) {
    auto [param, offset] = entries[i];
    bool holds = !used_[param] && upperNames_[param].compare(offset, key.size(), key) == 0;
    if (!holds) {
      cursor = i + 1;
      continue;
    }
    return Matches(param, offset, key, hit);
  }
  return false;
}

const char* CriteriaParams::TakeValue(const std::string& key) {
  Hit hit;
  return Take(key, &hit) ? hit.value : nullptr;
}
