/*
 * Implements the shared bodies behind String, the single-copy holder OwnedText and the
 * upper-casing traits behind CaseInsensitiveString. Every String points at a StringImp; each copy
 * raises its count and each handle's Release lowers it, and the handle that brings it to zero
 * deletes the body. The counts of all bodies change under one mutex, so handles on the same body
 * may be copied and destroyed on different threads.
 */
#include "base/strings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/text_util.h"

namespace {
// A function-local static is built on first use, so counts can change even from other statics'
// constructors.
std::mutex& CountMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

StringImp::StringImp(const char* text) : text_(CopyText(text ? text : "")), refs_(1) {}

StringImp::~StringImp() { std::free(text_); }

int StringImp::AddRef() {
  std::lock_guard<std::mutex> g(CountMutex());
  return ++refs_;
}

int StringImp::Release() {
  std::lock_guard<std::mutex> g(CountMutex());
  return --refs_;
}

StringImp* StringImp::Null() {
  // Never released to zero: it keeps its own count of 1 for the whole process.
  static StringImp* null = new StringImp("<Null>");
  return null;
}

// A default String shares the null body and adds to its count; IsNull compares against that
// pointer, so c_str answers null rather than "<Null>".
String::String() : body_(StringImp::Null()) { body_->AddRef(); }

String::String(const char* text) : body_(new StringImp(text)) {}

String::String(const String& other) : body_(other.body_) { body_->AddRef(); }

String& String::operator=(const String& other) {
  // Two handles on one body, or self-assignment, leave the count untouched.
  if (body_ != other.body_) {
    other.body_->AddRef();
    Release();
    body_ = other.body_;
  }
  return *this;
}

String& String::operator=(const char* text) {
  // The new body is built before the old one is released, so assigning a handle its own c_str()
  // still copies live text.
  StringImp* fresh = new StringImp(text);
  Release();
  body_ = fresh;
  return *this;
}

String::~String() { Release(); }

void String::Release() {
  if (body_->Release() == 0) delete body_;
}

const char* String::c_str() const { return IsNull() ? nullptr : body_->Text(); }

int String::Compare(const char* text) const {
  const char* mine = c_str();
  return std::strcmp(mine ? mine : "", text ? text : "");
}

OwnedText::OwnedText(const char* text) : text_(text ? CopyText(text) : nullptr) {}

OwnedText::OwnedText(const OwnedText& other)
    : text_(other.text_ ? CopyText(other.text_) : nullptr) {}

OwnedText& OwnedText::operator=(const OwnedText& other) {
  // Delegates to the text assignment, which copies before it frees.
  if (this != &other) *this = other.text_;
  return *this;
}

OwnedText& OwnedText::operator=(const char* text) {
  char* fresh = text ? CopyText(text) : nullptr;
  std::free(text_);
  text_ = fresh;
  return *this;
}

OwnedText::~OwnedText() { std::free(text_); }

bool ignorecase_traits::eq(char a, char b) { return UpperChar(a) == UpperChar(b); }

bool ignorecase_traits::lt(char a, char b) {
  // Compared as unsigned so bytes above 127 sort after ASCII, matching compare.
  return static_cast<unsigned char>(UpperChar(a)) < static_cast<unsigned char>(UpperChar(b));
}

// Stops at the first differing upper-cased byte: "abc" against "ABD" answers -1 at index 2.
int ignorecase_traits::compare(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(UpperChar(a[i]));
    int cb = static_cast<unsigned char>(UpperChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

const char* ignorecase_traits::find(const char* s, std::size_t n, char c) {
  for (std::size_t i = 0; i < n; ++i)
    if (eq(s[i], c)) return s + i;
  return nullptr;
}
