// A short text kept in atomic words, so that another thread may copy it while
// its owner writes it. Used inside a seqlock, which tells the reader whether
// its copy is whole; stores and loads are relaxed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

template <std::size_t Words>
class AtomicText {
 public:
  static constexpr std::size_t kCapacity = Words * 8 - 1;  // longer texts are cut

  void Store(const char* text) { Store(text, text ? strnlen(text, kCapacity) : 0); }

  void Store(const char* text, std::size_t length) {
    char buffer[Words * 8] = {};
    if (length > kCapacity) length = kCapacity;
    if (length) std::memcpy(buffer, text, length);
    // Words past the terminator are never read.
    for (std::size_t i = 0; i <= length / 8; ++i) {
      std::uint64_t word;
      std::memcpy(&word, buffer + i * 8, 8);
      words_[i].store(word, std::memory_order_relaxed);
    }
  }

  // Copies another text of the same owner, without a string in between.
  void CopyFrom(const AtomicText& other) {
    for (std::size_t i = 0; i < Words; ++i) {
      std::uint64_t word = other.words_[i].load(std::memory_order_relaxed);
      words_[i].store(word, std::memory_order_relaxed);
      if (HasZeroByte(word)) break;
    }
  }

  std::string Load() const {
    char buffer[Words * 8] = {};
    for (std::size_t i = 0; i < Words; ++i) {
      std::uint64_t word = words_[i].load(std::memory_order_relaxed);
      std::memcpy(buffer + i * 8, &word, 8);
      if (HasZeroByte(word)) break;
    }
    return std::string(buffer, strnlen(buffer, sizeof buffer));
  }

 private:
  static bool HasZeroByte(std::uint64_t word) {
    char bytes[8];
    std::memcpy(bytes, &word, 8);
    return std::memchr(bytes, 0, 8) != nullptr;
  }

  std::array<std::atomic<std::uint64_t>, Words> words_{};
};
