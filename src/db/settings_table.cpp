/*
 * Opens the table for reading through the shared cache and copies the value out while `locker`
 * lives; an unknown `field` also yields false.
 */
#include "db/settings_table.h"

#include "db/db_cache.h"

bool LookupSetting(const char* table, const char* keyField, const char* key, const char* field,
                   bool caseSensitive, std::string* value) {
  DBLocker locker(DatabaseCache());
  FileTable* db = OpenDatabaseByPath(locker, table, RwLock::kRead, nullptr);
  const char* found = nullptr;
  if (!db || db->Lookup(keyField, key, field, &found, caseSensitive) < 0 || !found) return false;
  *value = found;
  return true;
}
