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
  formArgs = new CgiParameters;
  cookies = new CgiParameters;
  mimeHeaders = new CgiParameters;
}

RequestData::~RequestData() {
  delete formArgs;
  delete cookies;
  delete mimeHeaders;
  delete lastError;
  delete lastOrderNumber;
  std::free(binaryBody);
}

void CopyRequestRecord(const RequestData& from, RequestData* to) {
  delete to->formArgs;
  delete to->cookies;
  delete to->mimeHeaders;
  OutputStream* lastError = to->lastError;
  OutputStream* lastOrderNumber = to->lastOrderNumber;
  unsigned char* binaryBody = to->binaryBody;
  // Every other field is plain data: copy them all, then put the owned parts back.
  std::memcpy(static_cast<void*>(to), &from, sizeof from);
  // Own copies: the source's sets end with its request.
  to->formArgs = from.formArgs->Clone();
  to->cookies = from.cookies->Clone();
  to->mimeHeaders = from.mimeHeaders->Clone();
  delete lastError;
  delete lastOrderNumber;
  std::free(binaryBody);
  to->lastError = new OutputStream(64);
  to->lastOrderNumber = new OutputStream(64);
  to->binaryBody = nullptr;
  to->binaryBodyLength = 0;
  to->output = nullptr;
}

RequestData* CurrentRequest() { return tCurrentRequest; }

void SetCurrentRequest(RequestData* request) { tCurrentRequest = request; }
