/*
 * Wraps the given stream in a kReplacedResponse PageEnd and throws it.
 */
#include "base/replacement_response.h"

#include <utility>

#include "base/page_end.h"

void ThrowReplacementResponse(std::unique_ptr<OutputStream> response) {
  throw PageEnd::ReplacedResponse(std::move(response));
}
