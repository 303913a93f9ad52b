// String: immutable, reference-counted text handle used as cache and table key.
// Copies share one body; all reference counts in the process change under one
// mutex, so handles may be copied and destroyed from any thread.
// OwnedText: owning holder of one heap copy of a text (or null).
// CaseInsensitiveString: std::string whose characters compare upper-cased.
#pragma once

#include <cstddef>
#include <string>

class StringImp {
 public:
  explicit StringImp(const char* text);
  virtual ~StringImp();
  StringImp(const StringImp&) = delete;
  StringImp& operator=(const StringImp&) = delete;

  const char* Text() const { return text_; }
  int AddRef();   // returns the new count
  int Release();  // returns the new count; the caller deletes at 0

  // The process-wide null body, text "<Null>".
  static StringImp* Null();

 private:
  char* text_;  // owned NUL-terminated copy
  int refs_;    // handles sharing this body
};

class String {
 public:
  String();
  String(const char* text);  // NOLINT: implicit by design, keys are built from texts
  String(const std::string& text) : String(text.c_str()) {}
  String(const String& other);
  String& operator=(const String& other);
  String& operator=(const char* text);
  virtual ~String();

  // Null for a default-constructed String.
  const char* c_str() const;
  bool IsNull() const { return body_ == StringImp::Null(); }

  int Compare(const char* text) const;  // byte-wise, null sorts as ""
  int Compare(const String& other) const { return Compare(other.c_str()); }
  bool operator==(const String& o) const { return Compare(o) == 0; }
  bool operator<(const String& o) const { return Compare(o) < 0; }

 private:
  void Release();
  StringImp* body_;  // shared body, never null
};

class OwnedText {
 public:
  OwnedText() : text_(nullptr) {}
  explicit OwnedText(const char* text);
  OwnedText(const OwnedText& other);
  OwnedText& operator=(const OwnedText& other);
  OwnedText& operator=(const char* text);
  virtual ~OwnedText();

  const char* Text() const { return text_; }

 private:
  char* text_;  // owned copy, may be null
};

struct ignorecase_traits : public std::char_traits<char> {
  static bool eq(char a, char b);
  static bool lt(char a, char b);
  static int compare(const char* a, const char* b, std::size_t n);
  static const char* find(const char* s, std::size_t n, char c);
};

using CaseInsensitiveString = std::basic_string<char, ignorecase_traits>;
