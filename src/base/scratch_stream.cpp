#include "base/scratch_stream.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kInitialCapacity = 256;
constexpr std::size_t kKeptCapacity = 64 * 1024;  // larger streams are freed on return
constexpr std::size_t kKeptStreams = 16;          // deeper nesting allocates

// Streams given back on this thread, ready to lend.
thread_local std::vector<std::unique_ptr<OutputStream>> tPool;

}  // namespace

ScratchStream::ScratchStream() {
  // Reserved up front, so that giving a stream back never allocates.
  if (tPool.capacity() < kKeptStreams) tPool.reserve(kKeptStreams);
  if (tPool.empty()) {
    stream_ = new OutputStream(kInitialCapacity);
  } else {
    stream_ = tPool.back().release();
    tPool.pop_back();
  }
}

ScratchStream::~ScratchStream() {
  if (stream_->Capacity() > kKeptCapacity || tPool.size() >= kKeptStreams) {
    delete stream_;
    return;
  }
  stream_->Reset();
  tPool.emplace_back(stream_);
}
