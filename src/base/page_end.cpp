/*
 * Builds and throws the out-of-memory PageEnd for the low-level helpers.
 */
#include "base/page_end.h"

#include "base/out_of_memory.h"

void ThrowOutOfMemory() { throw PageEnd::OutOfMemory(); }
