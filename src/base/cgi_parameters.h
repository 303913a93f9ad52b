// CgiParameters: the engine's ordered set of named text values. It holds a
// request's form/query parameters, cookies and header variables, and the
// parameters of every tag. Parsing works in place over a private copy of each
// parsed text (at most five texts per set); names and values point into it.
// Name lookups ignore case. A set belongs to the thread that created it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OutputStream;

class CgiParameters {
 public:
  CgiParameters();
  virtual ~CgiParameters();
  CgiParameters(const CgiParameters&) = delete;
  CgiParameters& operator=(const CgiParameters&) = delete;

  static constexpr int kMaxBuffers = 5;

  // Value of the first entry named `name`, or null.
  const char* Find(const char* name) const;
  // From `start`, the first entry whose name equals `name` (exact) or contains
  // it (not exact); sets *index and *length when found. Null when none.
  const char* FindFrom(const char* name, int start, bool exact, int* index = nullptr,
                       std::int64_t* length = nullptr) const;

  int GetCount() const { return count_; }
  const char* GetName(int index) const;
  const char* GetValue(int index) const;
  const char* GetValue(int index, std::int64_t* length) const;
  // The accumulated text of every URL-encoded or attribute text parsed, joined by "&".
  const char* GetText() const { return text_.c_str(); }
  std::size_t GetTextLength() const { return text_.size(); }

  // Parses URL-encoded text (attributeSyntax false) or attribute text
  // name="value" ... (attributeSyntax true). The caller keeps its text.
  void Parse(const char* text, bool attributeSyntax);
  // Multipart form data from the whole content of `body`.
  void ParseMultipart(const OutputStream& body, const char* boundary);
  // Empties the set as a new one is, keeping its entry arrays and its parse
  // buffers of up to kKeptBufferSize bytes for the texts parsed next.
  void Clear();
  static constexpr std::size_t kKeptBufferSize = 4096;
  // Parses `text` and replaces same-named entries (see the module docs).
  void SetParameters(const char* text, bool attributeSyntax);
  // A new, independent set with the same entries.
  CgiParameters* Clone() const;
  // Copies the entries; they point into `source`'s buffers, so the source
  // must outlive this set.
  void CopyFrom(const CgiParameters& source);

 private:
  void Add(char* name, char* value, std::int64_t length);
  char* StoreBuffer(const char* bytes, std::size_t length);
  void ParseUrlEncoded(const char* text);
  void ParseAttributes(const char* text);
  void AppendText(const char* text);

  char** names_;           // entry names (into buffers_ or a source set)
  char** values_;          // entry values
  std::int64_t* lengths_;  // value lengths in bytes
  int count_;              // entries in use
  int capacity_;           // room in the three arrays (grows by 25)
  char*
      buffers_[kMaxBuffers];  // owned copies of parsed texts; kept ones past bufferCount_ are spare
  std::size_t bufferSizes_[kMaxBuffers];  // bytes allocated for each buffer
  int bufferCount_;                       // buffers in use
  std::string text_;                      // accumulated parameter text
};

// Fills `set` from the cookies found after "COOKIE:" in `text`.
void ParseCookies(const char* text, CgiParameters* set);
// Fills `set` from header lines NAME:value (the first line is skipped when it
// has no colon).
void ParseHeaderVariables(const char* text, CgiParameters* set);

// Decodes in place; hex digits a-f only when `lowerCaseHex`. Returns the new length.
std::size_t URLDecode(char* text, bool lowerCaseHex);
// Letters, digits and - . / _ stay; every other byte becomes %XX (upper case).
std::string URLEncode(const char* text);
void URLEncode(const char* text, std::size_t length, std::string* out);
