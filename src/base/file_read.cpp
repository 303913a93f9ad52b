/*
 * Reads an entire regular file into a string; fifos, devices and folders are refused.
 */
#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool ReadRegularFile(const char* path, std::string* content) {
  // Non-blocking, so that opening a fifo does not wait for its writer.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  content->clear();
  // Reserving the stat size avoids regrowth; a file that grows meanwhile is still read to its end.
  content->reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    content->append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  // Any error other than an interruption leaves got negative, so the result is false with partial
  // content.
  return got == 0;
}
