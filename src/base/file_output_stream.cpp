/*
 * Passes every write to the atomic file, which remembers failures until Commit.
 */
#include "base/file_output_stream.h"

void FileOutputStream::Write(const void* bytes, std::size_t length, bool) {
  file_.Write(bytes, length);
}
