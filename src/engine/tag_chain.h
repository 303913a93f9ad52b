// The chain of tags a page is inside, for the slow-page log: each tag the
// interpreter runs is a frame (its name and where it stands in its template).
// A thread records a chain only while its page has one set (the slow-page
// watch is on); otherwise entering a tag costs one thread-local test.
//
// The owner writes its chain with relaxed atomic stores between two steps of
// a sequence counter (a seqlock); the watch reads it from another thread and
// tries again when the counter moved. Positions are byte offsets into the
// template's text: the line is counted only when a log entry is written.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/atomic_text.h"

// One frame as read: the tag's name, its template (empty when unknown) and
// its byte offset there (-1: inside a parameter text or generated text).
struct TagFrame {
  std::string tag;
  std::string templatePath;
  std::int64_t offset = -1;
};

class TagChain {
 public:
  static constexpr int kMaxFrames = 48;     // deeper frames are counted, not recorded
  static constexpr int kMaxTemplates = 16;  // templates a page read most recently

  // Owner side. Start empties the chain for a page; past `deadlineMicros`
  // (steady clock, 0: never) the first tag entered or left keeps a copy of
  // the chain as it stood then (Captured).
  void Start(std::int64_t deadlineMicros);
  void Push(const char* tagName, const char* position);
  void Pop();
  void NoteTemplate(const char* path, const char* text, std::size_t size);
  const std::vector<TagFrame>& Captured() const { return captured_; }

  // Any thread: the chain now, innermost frame last.
  std::vector<TagFrame> Read() const;

 private:
  struct Frame {
    AtomicText<4> tag;
    std::atomic<int> templateSlot{-1};
    std::atomic<std::int64_t> offset{-1};
  };
  struct Range {  // owner only
    const char* text = nullptr;
    std::size_t size = 0;
  };

  void CaptureWhenLate();
  std::vector<TagFrame> ReadOwn() const;

  std::atomic<std::uint64_t> sequence_{0};  // odd while the owner writes
  std::atomic<int> depth_{0};
  Frame frames_[kMaxFrames];
  AtomicText<32> templatePaths_[kMaxTemplates];
  // Owner only (a slot's next owner takes it over after the last one ended).
  Range ranges_[kMaxTemplates];
  int templatesNoted_ = 0;
  std::int64_t deadlineMicros_ = 0;
  bool late_ = false;
  std::vector<TagFrame> captured_;
};

// The chain the calling thread's tags are recorded in; null records nothing.
extern thread_local constinit TagChain* tTagChain;

// A steady clock in microseconds, shared by the chain and its readers.
std::int64_t SteadyMicros();

// Records one tag for its life (exceptions included).
class TagFrameScope {
 public:
  TagFrameScope(const char* tagName, const char* position) : chain_(tTagChain) {
    if (chain_) chain_->Push(tagName, position);
  }
  ~TagFrameScope() {
    if (chain_) chain_->Pop();
  }
  TagFrameScope(const TagFrameScope&) = delete;
  TagFrameScope& operator=(const TagFrameScope&) = delete;

 private:
  TagChain* chain_;
};

// Notes that the calling thread fetched a template's text (for the frames'
// file names); nothing when no chain is recorded.
inline void NoteTemplateText(const char* path, const char* text, std::size_t size) {
  if (tTagChain) tTagChain->NoteTemplate(path, text, size);
}
