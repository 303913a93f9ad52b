#include "base/request_data.h"

#include <cstdlib>
#include <cstring>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"

namespace {
// Each thread keeps the record it works for; a thread that never bound one
// sees null.
thread_local RequestData* tCurrentRequest = nullptr;
}  // namespace

RequestData::RequestData() {
  // Start from all zero, as every field's "empty" is zero.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  formArgs = new CCGIParameters;
  cookies = new CCGIParameters;
  mimeHeaders = new CCGIParameters;
}

RequestData::~RequestData() {
  delete formArgs;
  delete cookies;
  delete mimeHeaders;
  delete lastError;
  delete lastOrderNumber;
  std::free(binaryBody);
}

RequestData* CurrentRequest() { return tCurrentRequest; }

void SetCurrentRequest(RequestData* request) { tCurrentRequest = request; }
