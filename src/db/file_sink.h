// Buffered writer over an open file descriptor that remembers the first
// failure, so a writer can emit many small pieces and check once at the end.
// Does not own the descriptor. Made with a string, it collects the bytes there
// instead (a file whose bytes go to the state store).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

class FileSink {
 public:
  explicit FileSink(int fd);
  explicit FileSink(std::string* out);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void Write(const char* data, std::size_t size) {
    if (size <= kCapacity - used_) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
    } else {
      WriteLarge(data, size);
    }
  }
  void Write(const char* text) { Write(text, std::strlen(text)); }
  // Writes out the buffer; false when any write so far failed.
  bool Flush();
  bool Failed() const { return failed_; }

 private:
  static constexpr std::size_t kCapacity = 1 << 20;

  void WriteLarge(const char* data, std::size_t size);
  bool WriteAll(const char* data, std::size_t size);

  int fd_;                          // destination, not owned
  std::string* out_ = nullptr;      // or the string that collects the bytes, not owned
  std::unique_ptr<char[]> buffer_;  // pending bytes
  std::size_t used_ = 0;            // bytes pending in buffer_
  bool failed_ = false;             // a write failed (disk full, I/O error)
};
