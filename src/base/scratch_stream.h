// ScratchStream: an empty OutputStream lent from this thread's pool for one
// scope and given back at its end, so a buffer that a tag or a call needs for
// a moment is allocated once per thread, not once per use. Nested scopes each
// get their own stream. Streams that grew past a limit are freed instead of
// kept, so a thread holds little memory between pages.
#pragma once

#include "base/output_stream.h"

class ScratchStream {
 public:
  ScratchStream();
  ~ScratchStream();
  ScratchStream(const ScratchStream&) = delete;
  ScratchStream& operator=(const ScratchStream&) = delete;

  OutputStream* get() const { return stream_; }
  OutputStream* operator->() const { return stream_; }
  OutputStream& operator*() const { return *stream_; }

 private:
  OutputStream* stream_;  // owned while lent; empty when lent
};
