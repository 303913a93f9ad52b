/*
 * Builds a mail folder path: an optional sandbox prefix plus the value, cleaned up and ending in
 * "/". An empty result gives "./".
 */
#include "mail/mail_folders.h"

#include "base/path_cleanup.h"

std::string MailFolderPath(const char* sandboxFolder, const char* value) {
  std::string path;
  if (!value) value = "";
  if (sandboxFolder) {
    path = sandboxFolder;
    if (*value == '/' || *value == ':') ++value;
  }
  path += value;
  CleanUpPath(path);
  if (path.empty()) return "./";
  if (path.back() != '/') path += '/';
  return path;
}
