/*
 * Looks up one error's message template in the settings table by exact name.
 */
#include "engine/error_messages.h"

#include "db/settings_table.h"

bool LookupErrorMessage(const char* name, std::string* message) {
  return LookupSetting("ErrorMessages.db", "Name", name, "Message", true, message);
}
