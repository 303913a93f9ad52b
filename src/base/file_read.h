// Reading a whole file at once. Only regular files are read: a fifo or a
// device named by a template could block the engine or never end.
#pragma once

#include <string>

// Replaces `content` with the file's bytes; false when the file cannot be
// opened or read or is not a regular file.
bool ReadRegularFile(const char* path, std::string* content);
