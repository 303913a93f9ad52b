// Buffered writer over an open file descriptor that remembers the first
// failure, so a writer can emit many small pieces and check once at the end.
// Does not own the descriptor.
#pragma once

#include <cstddef>
#include <vector>

class CFileSink {
 public:
  explicit CFileSink(int fd);
  CFileSink(const CFileSink&) = delete;
  CFileSink& operator=(const CFileSink&) = delete;

  void Write(const char* data, std::size_t size);
  void Write(const char* text);
  // Writes out the buffer; false when any write so far failed.
  bool Flush();
  bool Failed() const { return failed_; }

 private:
  bool WriteAll(const char* data, std::size_t size);

  int fd_;                    // destination, not owned
  std::vector<char> buffer_;  // pending bytes
  bool failed_ = false;       // a write failed (disk full, I/O error)
};
