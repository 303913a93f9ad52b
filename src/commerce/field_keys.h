// Reading the key table "VNTX_OFS.db" (fields prefix, key, active) into the
// rows FieldCrypto uses. The caller holds the table's read lock.
#pragma once

#include <vector>

#include "commerce/field_crypto.h"

class Table;

inline constexpr const char* kFieldKeyTable = "VNTX_OFS.db";

// The rows in table order; prefixes and keys longer than 8 characters are cut.
// A row is active when its active field is exactly "T" or "t".
std::vector<FieldKey> ReadFieldKeys(const Table& table);
