#include "base/scripting_component.h"

#include <mutex>

namespace {

std::mutex gComponentLock;  // one script at a time through the shared component

}  // namespace

bool RunHostScript(const std::string&, std::string* result) {
  std::lock_guard<std::mutex> hold(gComponentLock);
  result->clear();
  return false;
}
