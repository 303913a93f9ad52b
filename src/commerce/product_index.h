// ProductIndex: the rows of a product table by SKU, built in one pass over
// the table and shared by every request until the table changes (each
// content of a table has its own generation number). Callers hold the
// table's read lock while they build or use an index. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class Table;

class ProductIndex {
 public:
  // The index of `table` in the content `generation` names; built on first use.
  static std::shared_ptr<const ProductIndex> For(const Table& table,
                                                 std::uint64_t generation);

  explicit ProductIndex(const Table& table);

  // The first row whose SKU equals `sku` exactly / ignoring case; -1 when none.
  std::int64_t FindExact(std::string_view sku) const;
  std::int64_t FindFolded(std::string_view sku) const;

 private:
  std::unordered_map<std::string, std::int64_t> exact_;   // SKU as stored
  std::unordered_map<std::string, std::int64_t> folded_;  // upper-case SKU
};
