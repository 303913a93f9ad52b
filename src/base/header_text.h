// Text bound for a response header line ("Name: value", a cookie, a
// redirect target): CR and LF are removed, so no value taken from a request
// or a template can end the line and start a header of its own.
#pragma once

#include <string>

std::string HeaderSafe(const char* text);

// The start of a response asking for Basic credentials: the 401 status line
// and the WWW-Authenticate header line for `realm`, ending in CR LF. The
// realm loses double quotes, backslashes and control characters, so no realm
// can end its quoted text or the header line.
std::string BasicAuthChallenge(const char* realm);
