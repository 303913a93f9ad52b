// What the engine's log files may show of a request: passwords never appear
// in the clear, whether they came from a Basic authorisation or a form field.
#pragma once

#include <string>

// The text written in place of a password; empty passwords stay empty.
const char* MaskedPassword(const char* password);

// `text` (URL-encoded name=value pairs joined by "&") with the value of every
// pair whose name contains "pass" (ignoring case, e.g. password,
// MailAuthPassword) replaced by the mask.
std::string MaskPasswordParameters(const char* text);
