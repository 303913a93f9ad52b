// The low-level helpers end a page for want of memory through this function,
// so that they need not know what else a page end carries (base/page_end.h).
#pragma once

// Throws PageEnd::OutOfMemory().
[[noreturn]] void ThrowOutOfMemory();
