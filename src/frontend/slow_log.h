// The slow-page log "vantix.slow" in the working folder: with the preference
// SlowPageSeconds above 0, a page that runs longer gets an entry with its URL
// (passwords masked), template, time and the chain of tags it was inside
// (innermost first, each with its template file and line): one from the
// watch thread while it still runs, once per page, and one from the page's
// own thread when it ends. The file is opened by name for each entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tag_chain.h"

constexpr const char* kSlowLogName = "vantix.slow";

// The watch thread, started beside the serving threads and stopped after them.
void StartSlowPageWatch();
void StopSlowPageWatch();

// The entry of a page that ended `seconds` after it started, past `limit`.
void LogEndedSlowPage(const char* templatePath, const char* uri, double seconds, long limit);

// The entry text (for the log and its tests). `running` tells which entry.
std::string SlowPageEntry(bool running, int thread, const std::string& templatePath,
                          const std::string& uri, double seconds, long limit,
                          const std::vector<TagFrame>& chain);
