// bsearchList<T, K>: an owning list of T*, kept sorted by key in descending
// order under case-insensitive comparison (both keys upper-cased; a key that
// is a prefix of another sorts after it), found by binary search. Keys are
// unique ignoring case. T provides `const K& Key() const`, and K provides
// `const char* c_str() const`; a key must not change while its item is listed.
// Each slot keeps its key upper-cased, so a lookup folds its own key once and
// compares bytes. Lookups of keys up to 63 characters allocate nothing. Not
// thread-safe: a list belongs to one page's thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_util.h"

// An upper-cased copy of a key, on the stack when it is short.
class FoldedKey {
 public:
  explicit FoldedKey(const char* key) {
    std::size_t n = std::strlen(key);
    char* out = small_;
    if (n >= sizeof small_) {
      large_.resize(n);
      out = large_.data();
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = UpperChar(key[i]);
    view_ = std::string_view(out, n);
  }
  FoldedKey(const FoldedKey&) = delete;
  FoldedKey& operator=(const FoldedKey&) = delete;

  std::string_view View() const { return view_; }

 private:
  char small_[64];
  std::string large_;  // used for keys of 64 characters or more
  std::string_view view_;
};

template <class T, class K>
class bsearchList {
 public:
  bsearchList() = default;
  ~bsearchList() { Clear(); }
  bsearchList(const bsearchList&) = delete;
  bsearchList& operator=(const bsearchList&) = delete;

  int Count() const { return static_cast<int>(slots_.size()); }
  // The item at `index` (0-based, in stored order), or null.
  T* At(int index) const { return index >= 0 && index < Count() ? slots_[index].item : nullptr; }

  // The item whose key equals `key` ignoring case, or null.
  T* Find(const char* key) const { return FindFolded(FoldedKey(key).View()); }

  // The same for a key the caller has already upper-cased.
  T* FindFolded(std::string_view upperKey) const {
    bool found = false;
    std::size_t i = Position(upperKey, &found);
    return found ? slots_[i].item : nullptr;
  }

  // The item of key `key` (ignoring case); when there is none, inserts
  // `make()` (an item of that key) at its place, taking ownership. Searches once.
  template <class Make>
  T* FindOrInsert(const char* key, Make make) {
    FoldedKey folded(key);
    bool found = false;
    std::size_t i = Position(folded.View(), &found);
    if (found) return slots_[i].item;
    if (slots_.empty()) slots_.reserve(kInitialSlots);
    T* item = make();
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(i),
                  Slot{std::string(folded.View()), item});
    return item;
  }

  // Inserts `item` at its sorted place and takes ownership. An item of the
  // same key must not exist (Find first).
  void Insert(T* item) {
    FoldedKey folded(item->Key().c_str());
    bool found = false;
    std::size_t i = Position(folded.View(), &found);
    if (slots_.empty()) slots_.reserve(kInitialSlots);
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(i),
                  Slot{std::string(folded.View()), item});
  }

  // Deletes the item of that key; false when there is none.
  bool Remove(const char* key) {
    bool found = false;
    std::size_t i = Position(FoldedKey(key).View(), &found);
    if (!found) return false;
    delete slots_[i].item;
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }

  void Clear() {
    for (Slot& s : slots_) delete s.item;
    slots_.clear();
  }

 private:
  static constexpr std::size_t kInitialSlots = 32;

  struct Slot {
    std::string folded;  // the item's key, upper-cased
    T* item;             // owned
  };

  // Byte order (unsigned), a prefix first; inline, as keys are short.
  static int CompareFolded(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }

  // Index of `upperKey`, or where it would be inserted.
  std::size_t Position(std::string_view upperKey, bool* found) const {
    std::size_t lo = 0;
    std::size_t hi = slots_.size();
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      int c = CompareFolded(slots_[mid].folded, upperKey);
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

  std::vector<Slot> slots_;  // sorted by folded key, descending
};
