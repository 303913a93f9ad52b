#include "base/replacement_response.h"

#include "base/output_stream.h"

void ThrowReplacementResponse(std::unique_ptr<OutputStream> response) { throw response.release(); }
