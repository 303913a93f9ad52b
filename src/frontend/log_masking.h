// What the engine's log files may show of a request: passwords never appear
// in the clear, whether they came from a Basic authorisation, a form or query
// field, a cookie or the cookie header line.
#pragma once

#include <string>

// The text written in place of a password; empty passwords stay empty.
const char* MaskedPassword(const char* password);

// `text` with the value of every name=value pair whose name, URL-decoded,
// contains "pass" (ignoring case, e.g. password, MailAuthPassword,
// pa%73sword) replaced by the mask. Pairs are found wherever a request text
// holds them: joined by "&" (forms, query strings), by ";" (cookies), after
// the "?" of a URI and after the ":" of a header line ("HTTP_COOKIE:a=b").
std::string MaskPasswordParameters(const char* text);
