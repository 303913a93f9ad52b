// Text bound for a response header line ("Name: value", a cookie, a
// redirect target): CR and LF are removed, so no value taken from a request
// or a template can end the line and start a header of its own.
#pragma once

#include <string>

std::string HeaderSafe(const char* text);
