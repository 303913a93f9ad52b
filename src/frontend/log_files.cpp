#include "frontend/log_files.h"

std::string ReopenLogFiles() {
  // The error log and the mail logs open their file for each entry, by name:
  // after a move the next entry creates the file again, and nothing holds
  // the moved one open.
  return "Log files reopened on SIGUSR1: the error log and the mail logs write their next "
         "entry to a new file at their name.";
}
