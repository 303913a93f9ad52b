// Reading one value from one of the engine's own settings tables in its
// working folder ("ErrorMessages.db", "Users.db", ...).
#pragma once

#include <string>

// The `field` value of the first record of `table` whose `keyField` equals
// `key` (byte-exact when `caseSensitive`, else ignoring case). False when the
// table cannot be opened or nothing matches.
bool LookupSetting(const char* table, const char* keyField, const char* key, const char* field,
                   bool caseSensitive, std::string* value);
