// bsearchList<T, K>: an owning array of T*, kept sorted by key in descending
// order under case-insensitive comparison (both keys upper-cased; a key that
// is a prefix of another sorts after it), growing by 32 slots. Keys are unique
// ignoring case. T provides `const K& Key() const`, and K provides
// `const char* c_str() const`; a key must not change while its item is listed.
// Lookups go through a hash index of the upper-cased keys, so a name is folded
// and hashed once per lookup, not once per comparison; they allocate nothing.
// Not thread-safe: a list belongs to one page's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/text_util.h"

template <class T, class K>
class bsearchList {
 public:
  static constexpr int kGrowth = 32;

  bsearchList() = default;
  ~bsearchList() {
    Clear();
    std::free(items_);
  }
  bsearchList(const bsearchList&) = delete;
  bsearchList& operator=(const bsearchList&) = delete;

  int Count() const { return count_; }
  // The item at `index` (0-based, in stored order), or null.
  T* At(int index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }

  // The item whose key equals `key` ignoring case, or null.
  T* Find(const char* key) const {
    std::size_t length = std::strlen(key);
    return Lookup(key, length, FoldedHash(key, length));
  }

  // The same for a key the caller has already upper-cased and hashed
  // (FoldedHash).
  T* FindFolded(std::string_view upperKey, std::uint64_t hash) const {
    return Lookup(upperKey.data(), upperKey.size(), hash);
  }

  // The item of key `key` (ignoring case); when there is none, inserts
  // `make()` (an item of that key) at its place, taking ownership.
  template <class Make>
  T* FindOrInsert(const char* key, Make make) {
    std::size_t length = std::strlen(key);
    std::uint64_t hash = FoldedHash(key, length);
    if (T* found = Lookup(key, length, hash)) return found;
    T* item = make();
    InsertHashed(item, hash);
    return item;
  }

  // Inserts `item` at its sorted place and takes ownership. An item of the
  // same key must not exist (Find first).
  void Insert(T* item) { InsertHashed(item, HashOf(item)); }

  // Deletes the item of that key; false when there is none.
  bool Remove(const char* key) {
    bool found = false;
    int i = Position(key, &found);
    if (!found) return false;
    delete items_[i];
    std::memmove(items_ + i, items_ + i + 1, sizeof(T*) * static_cast<std::size_t>(count_ - i - 1));
    --count_;
    Reindex();
    return true;
  }

  void Clear() {
    for (int i = 0; i < count_; ++i) delete items_[i];
    count_ = 0;
    index_.clear();
  }

 private:
  // Insert for an item whose key's FoldedHash is `hash`.
  void InsertHashed(T* item, std::uint64_t hash) {
    bool found = false;
    int i = Position(item->Key().c_str(), &found);
    if (count_ == capacity_) Grow();
    std::memmove(items_ + i + 1, items_ + i, sizeof(T*) * static_cast<std::size_t>(count_ - i));
    items_[i] = item;
    ++count_;
    if (static_cast<std::size_t>(count_) * 2 > index_.size()) {
      Reindex();
    } else {
      AddToIndex(item, hash);
    }
  }

  struct Bucket {
    std::uint64_t hash;  // of the item's upper-cased key
    T* item;             // null: a free bucket
  };

  static std::uint64_t HashOf(const T* item) {
    const char* key = item->Key().c_str();
    return FoldedHash(key, std::strlen(key));
  }

  // The item whose key equals the `length` bytes at `key` ignoring case.
  T* Lookup(const char* key, std::size_t length, std::uint64_t hash) const {
    if (index_.empty()) return nullptr;
    std::size_t mask = index_.size() - 1;
    for (std::size_t b = hash & mask;; b = (b + 1) & mask) {
      const Bucket& bucket = index_[b];
      if (!bucket.item) return nullptr;
      if (bucket.hash == hash && SameIgnoringCase(bucket.item->Key().c_str(), key, length)) {
        return bucket.item;
      }
    }
  }

  static bool SameIgnoringCase(const char* stored, const char* key, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (UpperChar(stored[i]) != UpperChar(key[i])) return false;
    }
    return stored[length] == '\0';
  }

  void AddToIndex(T* item) { AddToIndex(item, HashOf(item)); }

  void AddToIndex(T* item, std::uint64_t hash) {
    std::size_t mask = index_.size() - 1;
    std::size_t b = hash & mask;
    while (index_[b].item) b = (b + 1) & mask;
    index_[b] = Bucket{hash, item};
  }

  // Rebuilds the index at most half full.
  void Reindex() {
    std::size_t size = 16;
    while (size < static_cast<std::size_t>(count_) * 2) size *= 2;
    index_.assign(size, Bucket{0, nullptr});
    for (int i = 0; i < count_; ++i) AddToIndex(items_[i]);
  }

  // Index of `key`, or where it would be inserted.
  int Position(const char* key, bool* found) const {
    int lo = 0;
    int hi = count_;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      int c = TextCompare(items_[mid]->Key().c_str(), key);
      if (c == 0) {
        *found = true;
        return mid;
      }
      if (c > 0) {
        lo = mid + 1;  // larger keys come first
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  void Grow() {
    std::size_t bytes = sizeof(T*) * static_cast<std::size_t>(capacity_ + kGrowth);
    T** bigger = static_cast<T**>(AllocOrThrow(bytes));
    if (count_) std::memcpy(bigger, items_, sizeof(T*) * static_cast<std::size_t>(count_));
    std::free(items_);
    items_ = bigger;
    capacity_ += kGrowth;
  }

  T** items_ = nullptr;        // owned array of owned items, sorted by key
  int count_ = 0;              // items in use
  int capacity_ = 0;           // slots allocated
  std::vector<Bucket> index_;  // power-of-two size, at most half full; empty when no items
};
