/*
 * Keeps the page status line in one lock-guarded string, loaded lazily from the FirstMimeHeader
 * preference. An empty preference is read again on each call, while SetKeptStatusLine fixes the
 * value for good, and an empty value then gives the default.
 */
#include "frontend/status_line.h"

#include <mutex>

#include "base/settings.h"

namespace {

constexpr const char* kDefaultStatusLine = "HTTP/1.0 200 OK";

std::mutex gStatusLineLock;
std::string gKeptStatusLine;   // guarded by gStatusLineLock
bool gStatusLineRead = false;  // guarded by gStatusLineLock

}  // namespace

std::string KeptStatusLine() {
  std::lock_guard<std::mutex> hold(gStatusLineLock);
  if (!gStatusLineRead) {
    gKeptStatusLine = PrefTextValue(PrefText::FirstMimeHeader);
    gStatusLineRead = !gKeptStatusLine.empty();
  }
  return gKeptStatusLine.empty() ? kDefaultStatusLine : gKeptStatusLine;
}

void SetKeptStatusLine(const char* statusLine) {
  std::lock_guard<std::mutex> hold(gStatusLineLock);
  gKeptStatusLine = statusLine ? statusLine : "";
  gStatusLineRead = true;
}
