/*
 * Looks up one field of the row whose key field matches `key` in a table loaded just for this
 * call, then unloads the table.
 */
#include "config/settings_table.h"

#include "db/table.h"

bool LookupSetting(const char* table, const char* keyField, const char* key, const char* field,
                   bool caseSensitive, std::string* value) {
  CKRMRelationalDatabase db;
  if (db.Load(table) != 0) return false;
  const char* found = nullptr;
  // Fails on a negative look-up result or a null field value; `*value` is then left unchanged.
  bool ok = db.Lookup(keyField, key, field, &found, caseSensitive) >= 0 && found;
  if (ok) *value = found;
  db.Unload(CKRMDatabase::kUnloadDiscard);
  return ok;
}
