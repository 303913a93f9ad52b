/*
 * Records the tags running on a thread and where each stands in a recently read template, in a
 * form another thread can copy under a sequence count. ChainWrite brackets each owner write and
 * leaves the count odd while the write runs; Read accepts a copy only when the count was even and
 * unchanged around it. Once a set deadline passes, the owner also keeps one copy of its own chain.
 */
#include "engine/tag_chain.h"

#include <chrono>

thread_local constinit TagChain* tTagChain = nullptr;

namespace {

constexpr int kReadAttempts = 64;

// Brackets the owner's writes to a chain.
class ChainWrite {
 public:
  // An odd count marks a write in progress; the release fence pairs with the acquire fence in
  // Read.
  explicit ChainWrite(std::atomic<std::uint64_t>& sequence) : sequence_(sequence) {
    sequence_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  // The second increment makes the count even again and publishes the frame writes.
  ~ChainWrite() { sequence_.fetch_add(1, std::memory_order_release); }
  ChainWrite(const ChainWrite&) = delete;
  ChainWrite& operator=(const ChainWrite&) = delete;

 private:
  std::atomic<std::uint64_t>& sequence_;
};

}  // namespace

// A steady clock, so deadlines do not move with wall-clock changes.
std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TagChain::Start(std::int64_t deadlineMicros) {
  ChainWrite write(sequence_);
  depth_.store(0, std::memory_order_relaxed);
  templatesNoted_ = 0;
  deadlineMicros_ = deadlineMicros;
  late_ = false;
  captured_.clear();
}

void TagChain::CaptureWhenLate() {
  // At most one copy per Start, because late_ stays set; a zero deadline never captures.
  if (late_ || deadlineMicros_ == 0 || SteadyMicros() < deadlineMicros_) return;
  late_ = true;
  // Also runs while an exception unwinds the page: a copy that cannot be
  // made is left out rather than ending the process.
  try {
    captured_ = ReadOwn();
  } catch (...) {
    captured_.clear();
  }
}

void TagChain::Push(const char* tagName, const char* position) {
  CaptureWhenLate();
  int depth = depth_.load(std::memory_order_relaxed);
  ChainWrite write(sequence_);
  // Beyond kMaxFrames only the count rises, keeping Push and Pop balanced while deeper frames go
  // unrecorded.
  if (depth < kMaxFrames) {
    int slot = -1;
    std::int64_t offset = -1;
    // The newest template holding the position: an older one at the same
    // address was freed before the newer was read.
    int noted = templatesNoted_ < kMaxTemplates ? templatesNoted_ : kMaxTemplates;
    for (int k = 0; k < noted; ++k) {
      // Newest first around the ring: with 8 slots and 10 noted, k walks indexes 1, 0, 7, 6 down
      // to 2.
      int index = (templatesNoted_ - 1 - k) % kMaxTemplates;
      const Range& range = ranges_[index];
      if (position >= range.text && position < range.text + range.size) {
        slot = index;
        offset = position - range.text;
        break;
      }
    }
    Frame& frame = frames_[depth];
    std::size_t length = 0;
    while (tagName[length] && length < decltype(frame.tag)::kCapacity) ++length;
    frame.tag.Store(tagName, length);
    frame.templateSlot.store(slot, std::memory_order_relaxed);
    frame.offset.store(offset, std::memory_order_relaxed);
  }
  depth_.store(depth + 1, std::memory_order_relaxed);
}

void TagChain::Pop() {
  CaptureWhenLate();
  ChainWrite write(sequence_);
  depth_.store(depth_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

void TagChain::NoteTemplate(const char* path, const char* text, std::size_t size) {
  int index = templatesNoted_ % kMaxTemplates;
  ChainWrite write(sequence_);
  ranges_[index] = {text, size};
  templatePaths_[index].Store(path);
  ++templatesNoted_;
}

std::vector<TagFrame> TagChain::ReadOwn() const {
  std::vector<TagFrame> frames;
  int depth = depth_.load(std::memory_order_relaxed);
  if (depth > kMaxFrames) depth = kMaxFrames;
  if (depth < 0) depth = 0;
  for (int i = 0; i < depth; ++i) {
    const Frame& frame = frames_[i];
    TagFrame read;
    read.tag = frame.tag.Load();
    int slot = frame.templateSlot.load(std::memory_order_relaxed);
    if (slot >= 0 && slot < kMaxTemplates) {
      read.templatePath = templatePaths_[slot].Load();
      read.offset = frame.offset.load(std::memory_order_relaxed);
    }
    frames.push_back(std::move(read));
  }
  return frames;
}

std::vector<TagFrame> TagChain::Read() const {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    std::uint64_t before = sequence_.load(std::memory_order_acquire);
    // Odd means the owner is writing, so this attempt ends without reading.
    if (before & 1) continue;
    std::vector<TagFrame> frames = ReadOwn();
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) == before) return frames;
  }
  // After kReadAttempts failed attempts the reader gets an empty chain instead of waiting.
  return {};
}
