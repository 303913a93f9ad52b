// The table of error messages, "ErrorMessages.db": one row per error name
// (field "Name", matched exactly) with its message template text ("Message").
#pragma once

#include <string>

// Copies the message of `name` into `message`; false when the table cannot be
// opened or has no row of that name.
bool LookupErrorMessage(const char* name, std::string* message);
