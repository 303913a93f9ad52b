#include "base/replacement_response.h"

#include "base/output_stream.h"

void ThrowReplacementResponse(std::unique_ptr<COutputStream> response) { throw response.release(); }
