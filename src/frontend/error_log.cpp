#include "frontend/error_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/cgi_parameters.h"
#include "base/request_data.h"
#include "base/settings.h"
#include "frontend/log_masking.h"

namespace {

constexpr const char* kErrorLog = "ErrorLog.txt";
constexpr const char* kDebugLog = "vantix.debug";

std::atomic<bool> gDebugLogStarted{false};

// Opens a log for appending; a new log gets the engine's secure file mode,
// since it holds client data.
std::FILE* OpenLog(const char* path) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, SecureFileMode());
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "a");
  if (!f) close(fd);
  return f;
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
  if (!set || set->GetTextLength() == 0) return nullptr;
  *holder = MaskPasswordParameters(set->GetText());
  return holder->c_str();
}

}  // namespace

void WriteUnknownExceptionLog(const RequestData& r) {
  std::FILE* f = OpenLog(kErrorLog);
  if (!f) return;
  std::fprintf(f, "Unknown Exception @ %s, thread %ld\n", LocalTime("%m/%d/%y %H:%M:%S").c_str(),
               static_cast<long>(pthread_self()));
  std::fprintf(f,
               "\tMem:%ld\n\tpathArgs:%s\n\tphysicalPath:%s\n\tclientAddress:%s\n\tclientAgent:%s\n"
               "\tusername:%s\n\tpassword:%s\n\tfromUser:%s\n\tscriptName:%s\n"
               "\tdocRootPrefix:%s\n\n\n",
               0L, r.pathArgs, r.physicalPath, r.clientAddress, r.clientAgent, r.username,
               MaskedPassword(r.password), MaskPasswordParameters(r.referer).c_str(),
               MaskPasswordParameters(r.scriptName).c_str(), r.docRootPrefix);
  std::string holder;
  if (const char* text = ParameterText(r.formArgs, &holder)) {
    std::fprintf(f, "\tAll Args: %s\n", text);
  }
  if (const char* text = ParameterText(r.cookies, &holder))
    std::fprintf(f, "\tCookies: %s\n", text);
  if (const char* text = ParameterText(r.mimeHeaders, &holder)) {
    std::fprintf(f, "\tmimeHeaders: %s\n", text);
  }
  std::fclose(f);
}

void WriteDebugLogLine(const RequestData& r, std::int64_t previousPageTicks) {
  if (PrefNumberValue(PrefNumber::DebugLevel) < 1) return;
  std::FILE* f = OpenLog(kDebugLog);
  if (!f) return;
  if (!gDebugLogStarted.exchange(true)) {
    std::fputs("Starting\n", f);
    std::fclose(f);
    return;
  }
  std::fprintf(f, "%s\t%ld\t%ld\t", LocalTime("%m/%d/%y\t%H:%M:%S").c_str(),
               static_cast<long>(previousPageTicks), 0L);
  std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s", r.clientAddress, r.pathArgs, r.physicalPath,
               r.clientAgent, r.username, MaskedPassword(r.password),
               MaskPasswordParameters(r.referer).c_str(),
               MaskPasswordParameters(r.scriptName).c_str(), r.docRootPrefix);
  for (const CgiParameters* set : {r.formArgs, r.cookies, r.mimeHeaders}) {
    std::string holder;
    const char* text = ParameterText(set, &holder);
    std::fprintf(f, "\t%s", text ? text : "");
  }
  std::fputc('\n', f);
  std::fclose(f);
}
