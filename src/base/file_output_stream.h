// FileOutputStream: an output stream whose every byte goes straight to a
// file instead of memory. The file replaces its target only when Commit
// succeeds after every write did, so a failed or interrupted writer leaves
// the old file in place. Owned by the code that writes it; one thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/file_ops.h"
#include "base/output_stream.h"

class FileOutputStream : public OutputStream {
 public:
  FileOutputStream() : OutputStream(16) {}
  // Drops the written file unless committed.
  ~FileOutputStream() override = default;

  // Starts the file that will replace `target`, created with `mode`.
  bool Open(const std::string& target, mode_t mode) { return file_.Open(target, mode); }
  void Write(const void* bytes, std::size_t length, bool throwOnFail) override;
  using OutputStream::Write;
  // Puts the file in place; false when any write, the close or the rename failed.
  bool Commit() { return file_.Commit(); }

 private:
  AtomicFile file_;  // the file being written
};
