/*
 * Writes two logs from a request's data: an error-log entry when a page ends in an unknown
 * exception, and one tab-separated line per page in the debug log while DebugLevel is at least 1.
 * Each entry is first built whole in a string with printf-style formatting. Passwords in single
 * fields and in parameter sets are masked, and the finished entry is appended with a single call.
 */
#include "frontend/error_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "base/cgi_parameters.h"
#include "base/file_ops.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "base/system_log.h"
#include "frontend/log_masking.h"

namespace {

constexpr const char* kErrorLog = "ErrorLog.txt";
constexpr const char* kDebugLog = "vantix.debug";

// Set by the first debug call, which writes only the "Starting" line and not that page's line.
std::atomic<bool> gDebugLogStarted{false};

// Appends a whole entry in one write (a new log gets the engine's secure
// file mode, since it holds client data). An entry the disk cannot take is
// cut off and told to the system log, once until an entry is written again.
std::atomic<bool> gLostEntryTold{false};

void AppendEntry(const char* path, const std::string& entry) {
  if (AppendToFileAtOnce(path, entry.data(), entry.size(), SecureFileMode(), false)) {
    gLostEntryTold = false;
    return;
  }
  // exchange returns the earlier flag, so only the first failure after a successful append reaches
  // the system log.
  if (gLostEntryTold.exchange(true)) return;
  std::string message = std::string("A log entry was lost: ") + path + ": " + std::strerror(errno);
  SystemLog(message.c_str());
}

// printf into a string.
[[gnu::format(printf, 2, 3)]] void Add(std::string* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // This first vsnprintf only measures the text and uses up args, so the second pass formats from
  // the copy made before it.
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::size_t old = text->size();
    // The extra byte lets vsnprintf place its NUL inside the string, and the resize afterwards
    // drops it; "%ld" with 42 gives length 2, so the string grows by 3 and then settles at old +
    // 2.
    text->resize(old + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text->data() + old, static_cast<std::size_t>(length) + 1, format, again);
    text->resize(old + static_cast<std::size_t>(length));
  }
  va_end(again);
}

std::string LocalTime(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// The accumulated parameter text of a set, passwords masked; null when the
// set has none.
const char* ParameterText(const CgiParameters* set, std::string* holder) {
  // A null set or one with empty text gives null, which callers use to leave out the field or to
  // write an empty column.
  if (!set || set->GetTextLength() == 0) return nullptr;
  *holder = MaskPasswordParameters(set->GetText());
  return holder->c_str();
}

}  // namespace

void WriteUnknownExceptionLog(const RequestData& r) {
  std::string entry;
  Add(&entry, "Unknown Exception @ %s, thread %ld\n", LocalTime("%m/%d/%y %H:%M:%S").c_str(),
      static_cast<long>(pthread_self()));
  Add(&entry,
      "\tMem:%ld\n\tpathArgs:%s\n\tphysicalPath:%s\n\tclientAddress:%s\n\tclientAgent:%s\n"
      "\tusername:%s\n\tpassword:%s\n\tfromUser:%s\n\tscriptName:%s\n"
      "\tdocRootPrefix:%s\n\n\n",
      0L, r.pathArgs, r.physicalPath, r.clientAddress, r.clientAgent, r.username,
      MaskedPassword(r.password), MaskPasswordParameters(r.referer).c_str(),
      MaskPasswordParameters(r.scriptName).c_str(), r.docRootPrefix);
  // One holder can serve all three sets because Add has copied each text before the next call
  // overwrites it.
  std::string holder;
  if (const char* text = ParameterText(r.formArgs, &holder)) {
    Add(&entry, "\tAll Args: %s\n", text);
  }
  if (const char* text = ParameterText(r.cookies, &holder)) Add(&entry, "\tCookies: %s\n", text);
  if (const char* text = ParameterText(r.mimeHeaders, &holder)) {
    Add(&entry, "\tmimeHeaders: %s\n", text);
  }
  AppendEntry(kErrorLog, entry);
}

void WriteDebugLogLine(const RequestData& r, std::int64_t previousPageTicks) {
  if (PrefNumberValue(PrefNumber::DebugLevel) < 1) return;
  if (!gDebugLogStarted.exchange(true)) return AppendEntry(kDebugLog, "Starting\n");
  std::string entry;
  Add(&entry, "%s\t%ld\t%ld\t", LocalTime("%m/%d/%y\t%H:%M:%S").c_str(),
      static_cast<long>(previousPageTicks), 0L);
  Add(&entry, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s", r.clientAddress, r.pathArgs, r.physicalPath,
      r.clientAgent, r.username, MaskedPassword(r.password),
      MaskPasswordParameters(r.referer).c_str(), MaskPasswordParameters(r.scriptName).c_str(),
      r.docRootPrefix);
  // Each set fills one column even when it has no text, so every debug line has the same number of
  // columns.
  for (const CgiParameters* set : {r.formArgs, r.cookies, r.mimeHeaders}) {
    std::string holder;
    const char* text = ParameterText(set, &holder);
    Add(&entry, "\t%s", text ? text : "");
  }
  entry += '\n';
  AppendEntry(kDebugLog, entry);
}
