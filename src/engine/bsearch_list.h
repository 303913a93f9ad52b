// bsearchList<T, K>: an owning array of T*, kept sorted by key in descending
// order under case-insensitive comparison (both keys upper-cased; a key that
// is a prefix of another sorts after it), found by binary search, growing by
// 32 slots. Keys are unique ignoring case. T provides `const K& Key() const`,
// and K provides `const char* c_str() const`. Lookups take plain texts and
// allocate nothing. Not thread-safe: a list belongs to one page's thread.
#pragma once

#include <cstdlib>
#include <cstring>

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
    bool found = false;
    int i = Position(key, &found);
    return found ? items_[i] : nullptr;
  }

  // Inserts `item` at its sorted place and takes ownership. An item of the
  // same key must not exist (Find first).
  void Insert(T* item) {
    bool found = false;
    int i = Position(item->Key().c_str(), &found);
    if (count_ == capacity_) Grow();
    std::memmove(items_ + i + 1, items_ + i, sizeof(T*) * static_cast<std::size_t>(count_ - i));
    items_[i] = item;
    ++count_;
  }

  // Deletes the item of that key; false when there is none.
  bool Remove(const char* key) {
    bool found = false;
    int i = Position(key, &found);
    if (!found) return false;
    delete items_[i];
    std::memmove(items_ + i, items_ + i + 1, sizeof(T*) * static_cast<std::size_t>(count_ - i - 1));
    --count_;
    return true;
  }

  void Clear() {
    for (int i = 0; i < count_; ++i) delete items_[i];
    count_ = 0;
  }

 private:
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

  T** items_ = nullptr;  // owned array of owned items, sorted by key
  int count_ = 0;        // items in use
  int capacity_ = 0;     // slots allocated
};
