/*
 * Implements the growable buffer as one malloc'd block with start, end and capacity-end pointers,
 * plus one byte past the capacity for the NUL that GetText writes. Write and SetSize grow the
 * buffer by allocating a new block and copying into it. The free functions wrap it for null
 * streams, and the HTML escaper copies runs of plain characters between entities.
 */
#include "base/output_stream.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/out_of_memory.h"
#include "base/text_util.h"

OutputStream::OutputStream(std::size_t initialCapacity) {
  start_ = static_cast<char*>(AllocOrThrow(initialCapacity + 1));
  end_ = start_;
  capEnd_ = start_ + initialCapacity;
  step_ = std::max<std::size_t>(initialCapacity, 8);
  *start_ = '\0';
}

OutputStream::~OutputStream() { std::free(start_); }

void OutputStream::Write(const void* bytes, std::size_t length, bool throwOnFail) {
  if (!bytes) return;
  std::size_t size = static_cast<std::size_t>(end_ - start_);
  // A write that exactly fills the remaining capacity also grows the buffer, so the reserved byte
  // stays beyond capEnd_.
  if (length >= static_cast<std::size_t>(capEnd_ - end_)) {
    // At least the growth step, and half the current size beyond it, so that
    // a page far larger than its initial capacity is copied O(log n) times.
    std::size_t newCap = size + step_ + std::max({length, step_, size / 2});
    // For example, size 1000, step 256 and length 10 give 1000 + 256 + max(10, 256, 500) = 1756.
    char* p = static_cast<char*>(std::malloc(newCap + 1));
    if (!p) {
      if (throwOnFail) ThrowOutOfMemory();
      return;
    }
    std::memcpy(p, start_, size);
    std::free(start_);
    start_ = p;
    end_ = p + size;
    capEnd_ = p + newCap;
  }
  std::memcpy(end_, bytes, length);
  end_ += length;
}

void OutputStream::WriteText(const char* text) {
  if (text) Write(text, std::strlen(text), true);
}

void OutputStream::Reset() { end_ = start_; }

char* OutputStream::GetText() {
  *end_ = '\0';
  return start_;
}

std::size_t OutputStream::GetSize() const { return static_cast<std::size_t>(end_ - start_); }

void OutputStream::SetSize(std::size_t newSize, bool throwOnFail) {
  std::size_t cap = static_cast<std::size_t>(capEnd_ - start_);
  if (newSize > cap) {
    char* p = static_cast<char*>(std::malloc(newSize + 1));
    if (!p) {
      if (throwOnFail) ThrowOutOfMemory();
      return;
    }
    // Copies cap + 1 bytes, the whole old block including its reserved byte, before end_ moves to
    // the new size.
    std::memcpy(p, start_, cap + 1);
    std::free(start_);
    start_ = p;
    capEnd_ = p + newSize;
  }
  end_ = start_ + newSize;
}

void StreamWrite(OutputStream* s, const char* text) {
  if (s && text) s->Write(text, std::strlen(text), true);
}

void StreamWriteInt(OutputStream* s, std::int64_t value) {
  if (!s) return;
  char number[24];
  // 24 bytes hold any int64 in decimal; the longest, INT64_MIN, takes 20 characters.
  auto end = std::to_chars(number, number + sizeof number, value).ptr;
  s->Write(number, static_cast<std::size_t>(end - number));
}

void WriteHtmlEscaped(OutputStream* output, const char* text) {
  if (!output || !text) return;
  const char* run = text;
  for (const char* p = text; *p; ++p) {
    const char* entity = nullptr;
    switch (*p) {
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '&':
        entity = "&amp;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    // Flushes the run of plain characters before the entity, so plain characters are copied in
    // blocks rather than one at a time.
    output->Write(run, static_cast<std::size_t>(p - run));
    output->WriteText(entity);
    run = p + 1;
  }
  // Writes the tail after the last entity, or the whole text when it held none.
  output->WriteText(run);
}
