// Whole-file writes of table and header files. A safe write goes through a
// temporary file ("-tmp", "-tmp1".."-tmp9") that is synced to disk, keeps the
// old file as "-oRiGiNaL-", renames the temporary file into place and deletes
// the old copy, so an interruption at any point leaves either the old or the
// new content; where the old file had to be renamed aside, the loader puts a
// stranded "-oRiGiNaL-" copy back (RecoverInterruptedWrite).
#pragma once

#include <functional>
#include <string>
#include <vector>

class FileSink;

// Emits the whole new content of the file.
using FileContent = std::function<void(FileSink&)>;

// Writes the file that `path` names (symbolic links followed), giving it
// `mode`. Returns 0, or -1 when the file could not be written or a rename
// or the final delete failed.
int WriteWholeFile(const char* path, bool safe, unsigned mode, const FileContent& content);

// The path a path finally names after following symbolic links; the last
// link's target need not exist.
std::string FinalTarget(const char* path);

// When the file `path` names is missing but its "-oRiGiNaL-" copy exists
// (a safe write was interrupted between its renames), renames it back.
void RecoverInterruptedWrite(const char* path);

// At start-up, before anything writes: removes the temporary files of safe
// writes a killed process left in `folder` (not its subfolders), and puts a
// stranded "-oRiGiNaL-" copy back where its file is missing (else removes
// it). Returns one line per file, saying what was done.
std::vector<std::string> SweepInterruptedWrites(const std::string& folder);

// Forces a file's data to disk; used after appends.
bool SyncFile(int fd);
