// File and folder operations behind the file tags, built so that a failure
// never leaves a half-written target: whole-file writes and copies go to a
// temporary file in the target's folder that is renamed over the target only
// after every write and the close succeeded. Paths are used as given (callers
// check and resolve them first); symbolic links inside folders are handled as
// links, never followed. Each call is independent; safe on any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A file written in full and then put in place at once. Created with its
// final `mode`; the target changes only at Commit.
class AtomicFile {
 public:
  AtomicFile() = default;
  // Removes the temporary file unless committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `target`; false (errno set) on failure.
  bool Open(const std::string& target, mode_t mode);
  // Appends bytes; a failure is remembered and fails Commit.
  void Write(const void* data, std::size_t size);
  // Closes and renames over the target; false when anything failed (the
  // target is then unchanged).
  bool Commit();
  int Descriptor() const { return fd_; }

 private:
  void Discard();

  int fd_ = -1;          // the temporary file while open
  bool failed_ = false;  // a write failed
  std::string temp_;     // its path
  std::string target_;   // the path it replaces
};

// Appends `size` bytes with one write on an O_APPEND descriptor (creating the
// file with `createMode`); with `setMode` the file then gets that mode. A
// write that took only part of the bytes is cut off again.
bool AppendToFileAtOnce(const std::string& path, const void* data, std::size_t size,
                        mode_t createMode, bool setMode);

// After a short write of `written` bytes on the O_APPEND descriptor `fd`:
// removes them while they are still the end of the file.
void CutOffShortAppend(int fd, ssize_t written);

// Copies a regular file through a temporary file; refused (false) when the
// source is not a regular file or both name the same file.
bool CopyRegularFile(const std::string& from, const std::string& to);
// rename(), else (across file systems) copy then remove the source.
bool MoveRegularFile(const std::string& from, const std::string& to);
// Renames `from` to `to` only when `to` does not exist (a hard link and an
// unlink where the file system lacks the no-replace rename). Returns 0 or
// the error number (EEXIST when `to` exists).
int RenameNoReplace(const std::string& from, const std::string& to);
// True when both paths exist and name the same file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Copies a folder tree (links copied as links); a destination folder that
// exists receives the source as a subfolder, as a shell copy would. Refuses a
// destination inside the source.
bool CopyFolderTree(const std::string& from, const std::string& to);
// Removes a file or link, or a folder with everything inside it, depth first,
// never following links.
bool DeleteTree(const std::string& path);
// Creates the folder and its missing parents with `mode`.
bool CreateFolders(const std::string& path, mode_t mode);
