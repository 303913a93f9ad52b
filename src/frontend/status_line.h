// The status line every page starts with: taken once from the preference
// FirstMimeHeader ("HTTP/1.0 200 OK" while it is empty) and kept for the life
// of the process. Guarded by its own lock.
#pragma once

#include <string>

std::string KeptStatusLine();

// Replaces the kept status line (the preferences page calls it when it
// changes that preference).
void SetKeptStatusLine(const char* statusLine);
