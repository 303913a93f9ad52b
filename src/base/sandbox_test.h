// The sandbox test the engine's values use: the request is bound to a
// sandbox and not in root mode (page processing runs pages in root mode).
#pragma once

#include "base/request_data.h"

inline bool SandboxTestPasses(const RequestData* request) {
  return request && request->sandbox.root[0] != '\0' && request->rootMode == 0;
}
