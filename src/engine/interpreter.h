// The interpretation loop: copies template text to an output and replaces each
// tag or value name by what it produces. Names are resolved through the
// context chain; names no context answers run a registered tag or are copied
// unchanged. Nesting is bounded (kMaxNestingDepth loops deep per thread): past
// it every loop returns at once, and the outermost loop reports
// "NestingTooDeep" (its context's name, the bound) after what it wrote.
#pragma once

class CContext;
class COutputStream;

inline constexpr int kMaxNestingDepth = 400;

// The base loop with `self` as the context whose closing tag ends it, in the
// caller's syntax. Returns the position after `self`'s closing tag, or null
// when the text ended first. With a null output the body is skipped.
const char* Interpret(CContext* self, const char* text, COutputStream* output, CContext* caller);

// Runs the registered tag whose name starts at `text` (after the open
// character and prefix) below `creator`: creates the tag context, interprets
// and sets its parameters, runs its body and deletes it. Returns the position
// where the creating loop continues, or null at the end of the text.
const char* RunTag(CContext* creator, const char* text, COutputStream* output, CContext* caller);
