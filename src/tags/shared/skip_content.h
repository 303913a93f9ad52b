// The one way a tag passes over its content without output: to its closing
// tag, as the loop does for a body it must not interpret (a tag run without an
// output, or one that found nothing to show).
#pragma once

#include "engine/context.h"

// Returns the position after `tag`'s closing tag (null when the text ends first).
inline const char* SkipContent(CContext* tag, const char* text, CContext* caller) {
  return tag->CContext::Run(text, nullptr, caller);
}
