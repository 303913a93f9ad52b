#include "db/file_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

static constexpr std::size_t kSinkBuffer = 1 << 20;

CFileSink::CFileSink(int fd) : fd_(fd) { buffer_.reserve(kSinkBuffer); }

void CFileSink::Write(const char* data, std::size_t size) {
  if (failed_) return;
  if (buffer_.size() + size > kSinkBuffer) {
    if (!Flush()) return;
    if (size > kSinkBuffer) {
      failed_ = !WriteAll(data, size);
      return;
    }
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

void CFileSink::Write(const char* text) { Write(text, std::strlen(text)); }

bool CFileSink::Flush() {
  if (!failed_ && !buffer_.empty()) failed_ = !WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
  return !failed_;
}

bool CFileSink::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
