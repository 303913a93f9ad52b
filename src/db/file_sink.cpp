/*
 * Implements FileSink's slow paths: writes that overflow the buffer, flushing, and the loop that
 * hands bytes to the descriptor or to the string.
 */
#include "db/file_sink.h"

#include <unistd.h>

#include <cerrno>

FileSink::FileSink(int fd) : fd_(fd), buffer_(new char[kCapacity]) {}

FileSink::FileSink(std::string* out) : fd_(-1), out_(out), buffer_(new char[kCapacity]) {}

// Pending bytes go out first so order is kept. After a failure the new data is dropped. A piece
// larger than the whole buffer is written straight through; a smaller one starts a fresh buffer.
void FileSink::WriteLarge(const char* data, std::size_t size) {
  if (!Flush()) return;
  if (size > kCapacity) {
    failed_ = !WriteAll(data, size);
    return;
  }
  std::memcpy(buffer_.get(), data, size);
  used_ = size;
}

bool FileSink::Flush() {
  if (!failed_ && used_ > 0) failed_ = !WriteAll(buffer_.get(), used_);
  used_ = 0;
  return !failed_;
}

bool FileSink::WriteAll(const char* data, std::size_t size) {
  if (out_) {
    out_->append(data, size);
    return true;
  }
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    // A write interrupted by a signal is retried, and a short write continues where it stopped. A
    // result of 0 or any other error counts as failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
