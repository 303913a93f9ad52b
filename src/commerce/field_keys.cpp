/*
 * Turns each row of the key table into a FieldKey, keeping table order.
 */
#include "commerce/field_keys.h"

#include <string>

#include "db/table.h"

std::vector<FieldKey> ReadFieldKeys(const Table& table) {
  std::vector<FieldKey> keys;
  const int prefix = table.FieldIndex("prefix");
  const int key = table.FieldIndex("key");
  const int active = table.FieldIndex("active");
  // The prefix and key fields are required; a missing active field reads as empty in every row, so
  // all keys then come out inactive.
  if (prefix < 0 || key < 0) return keys;
  auto cell = [&table](int64_t row, int field) {
    const char* value = field >= 0 ? table.GetCell(row, field) : nullptr;
    return std::string(value ? value : "");
  };
  for (int64_t row = 0; row < table.NumRecords(); ++row) {
    std::string a = cell(row, active);
    keys.push_back(FieldKey{cell(row, prefix).substr(0, FieldCrypto::kMaxPrefix),
                            cell(row, key).substr(0, 8), a == "T" || a == "t"});
  }
  return keys;
}
