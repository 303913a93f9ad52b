/*
 * Looks a message's text up by name in ErrorMessages.db, loading the table for each call; false
 * when the load fails or no message is found.
 */
#include "frontend/error_messages.h"

#include "db/table.h"

bool LookupErrorMessage(const char* name, std::string* message) {
  CKRMRelationalDatabase table;
  if (table.Load("ErrorMessages.db") != 0) return false;
  const char* value = nullptr;
  bool found = table.Lookup("Name", name, "Message", &value, true) >= 0 && value;
  if (found) *message = value;
  table.Unload(CKRMDatabase::kUnloadDiscard);
  return found;
}
