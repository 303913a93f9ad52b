#include "base/scratch_params.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kKeptSets = 16;  // deeper nesting allocates

// Sets given back on this thread, empty and ready to lend.
thread_local std::vector<std::unique_ptr<CgiParameters>> tPool;

}  // namespace

ScratchParams::ScratchParams() {
  // Reserved up front, so that giving a set back never allocates.
  if (tPool.capacity() < kKeptSets) tPool.reserve(kKeptSets);
  if (tPool.empty()) {
    set_ = new CgiParameters;
  } else {
    set_ = tPool.back().release();
    tPool.pop_back();
  }
}

ScratchParams::~ScratchParams() {
  if (tPool.size() >= kKeptSets) {
    delete set_;
    return;
  }
  set_->Clear();
  tPool.emplace_back(set_);
}
