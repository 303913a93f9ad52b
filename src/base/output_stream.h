// OutputStream: the growable byte buffer every tag writes its output into.
// The buffer always keeps one free byte after the text for a terminating NUL;
// it may hold NUL bytes, so GetSize, not the terminator, gives the length.
// Each growth adds at least the growth step (the initial capacity, at least
// 8) and half the current size, so appends stay amortised constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OutputStream {
 public:
  explicit OutputStream(std::size_t initialCapacity = 256);
  virtual ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Appends `length` bytes; a null pointer does nothing. On allocation failure
  // throws PageEnd (out of memory) when `throwOnFail` is set, else drops the write.
  virtual void Write(const void* bytes, std::size_t length, bool throwOnFail);
  // Appends a NUL-terminated text (null does nothing).
  virtual void WriteText(const char* text);
  // Empties the stream, keeping the buffer.
  virtual void Reset();
  // Terminates the text with a NUL and returns its start.
  virtual char* GetText();
  virtual std::size_t GetSize() const;
  // Truncates or extends the text to exactly `newSize` bytes; bytes exposed by
  // extension are not cleared.
  virtual void SetSize(std::size_t newSize, bool throwOnFail);
  virtual void Truncate(std::size_t newSize) { SetSize(newSize, true); }

  // Conveniences.
  void Put(char c) { Write(&c, 1, true); }
  void Put(char c, bool throwOnFail) { Write(&c, 1, throwOnFail); }
  void Write(const void* bytes, std::size_t length) { Write(bytes, length, true); }
  void Write(const std::string& s) { Write(s.data(), s.size(), true); }
  std::size_t Capacity() const { return static_cast<std::size_t>(capEnd_ - start_); }
  // Read-only view of the bytes written (no terminator implied).
  const char* Data() const { return start_; }
  std::string Str() const { return std::string(start_, end_); }

 protected:
  char* start_;       // first byte of the heap buffer
  char* end_;         // one past the last byte written
  char* capEnd_;      // end of usable capacity (one byte beyond is reserved)
  std::size_t step_;  // minimum growth
};

// Null-safe helpers: each does nothing when the stream is null.
inline void StreamPut(OutputStream* s, char c) {
  if (s) s->Put(c);
}
void StreamWrite(OutputStream* s, const char* text);
// Writes `value` in decimal.
void StreamWriteInt(OutputStream* s, std::int64_t value);
inline void StreamWrite(OutputStream* s, const std::string& text) {
  if (s) s->Write(text);
}
inline void StreamWrite(OutputStream* s, const void* bytes, std::size_t len,
                        bool throwOnFail = true) {
  if (s) s->Write(bytes, len, throwOnFail);
}

// Writes `text` with the characters that HTML gives meaning (< > & " ')
// as entities: error parameters and refused paths often carry client input.
void WriteHtmlEscaped(OutputStream* output, const char* text);
