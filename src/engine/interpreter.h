// The interpretation loop: copies template text to an output and replaces each
// tag or value name by what it produces. Names are resolved through the
// context chain; names no context answers run a registered tag or are copied
// unchanged.
//
// Each page is bounded on its thread (counted from the start of the outermost
// loop): nesting of loops, bytes the loops write and open characters handled.
// Past a limit every loop returns at once and the outermost loop reports, after
// what it wrote, "NestingTooDeep" (its context's name, the depth limit) or
// "InterpretationLimit" (its context's name, "output" or "steps", the limit).
// Skipped bodies are searched without recursion.
#pragma once

#include <cstddef>

class CContext;
class OutputStream;

struct InterpretLimits {
  int maxDepth = 400;                // nested loops (tag bodies, parameter texts)
  long long maxBytes = 1LL << 30;    // bytes written by one page's loops
  long long maxSteps = 100'000'000;  // tags and names handled by one page
};

// Process-wide; set at start-up and by a reload (or by tests and fuzzing).
void SetInterpretLimits(const InterpretLimits& limits);
InterpretLimits GetInterpretLimits();

// The base loop with `self` as the context whose closing tag ends it, in the
// caller's syntax. Returns the position after `self`'s closing tag, or null
// when the text ended first. With a null output the body is skipped. A null
// caller means `self`.
const char* Interpret(CContext* self, const char* text, OutputStream* output, CContext* caller);

// For tags and values that write more than the loops that ran them wrote (a
// copy of the page, values substituted after interpretation). OutputFits is
// true when the page may still write `bytes` more; ChargeOutput also counts
// them as written. When either is false the page stops as at the output
// limit: write nothing more.
bool OutputFits(std::size_t bytes);
bool ChargeOutput(std::size_t bytes);

// Runs the registered tag whose name starts at `text` (after the open
// character and prefix) below `creator`: creates the tag context, interprets
// and sets its parameters, runs its body and deletes it. Returns the position
// where the creating loop continues, or null at the end of the text.
const char* RunTag(CContext* creator, const char* text, OutputStream* output, CContext* caller);
