// Fetching the requested template for a page: the checks that decide whether
// it is shown, and whether it is interpreted or copied unchanged.
#pragma once

// True when the first "_TAGS" of `text` ends one of the interpretation
// markers (case-sensitive); a later marker is not seen.
bool HasInterpretationMarker(const char* text);

// True when `path` ends (ignoring case) with one of the extensions listed in
// `list` (split at blanks, commas and similar; a "." is added to entries
// without one). An empty list accepts nothing.
bool HasValidExtension(const char* path, const char* list);
