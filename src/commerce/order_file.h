// Cart and order files: one header line ("H", TAB-separated fields in the
// groups its VERSION holds) and one line per line item. Every version is
// read; a file is written back in the version it was read in.
//
// Writes never leave a half-written file: the text goes to a temporary file
// in the same folder, is synced and renamed into place. Reads and writes hold
// the process-wide cart lock (commerce/cart_lock.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commerce/field_crypto.h"
#include "commerce/order.h"

enum class OrderReadStatus { kOk, kMissing, kNotCartFile };

struct OrderReadResult {
  OrderReadStatus status = OrderReadStatus::kOk;
  bool itemsDropped = false;  // the file held more than Order::kMaxItems items
};

// Files larger than this are not read as carts.
inline constexpr std::size_t kMaxOrderFileBytes = 32u << 20;

// Parses the text of a cart file into `order` (left empty on failure),
// decrypting the encrypted fields of versions that store them encrypted.
OrderReadResult ParseOrderText(std::string_view text, const FieldCrypto& crypto, Order* order);
OrderReadResult ReadOrderFile(const std::string& path, const FieldCrypto& crypto, Order* order);

// The date and time written into DATE and TIME.
struct WriteStamp {
  std::string date;
  std::string time;
};
// The local time formatted with strftime formats (empty: "%m/%d/%Y", "%H:%M:%S").
WriteStamp StampNow(const std::string& dateFormat, const std::string& timeFormat);

// The file text of `order`, with `stamp` as DATE and TIME.
std::string FormatOrderText(const Order& order, const FieldCrypto& crypto, const WriteStamp& stamp);

enum class WriteMode {
  kReplace,    // replace the file when it exists
  kCreateNew,  // fail with EEXIST when the file exists (orders are never overwritten)
};

// Writes `order` to `path` with file mode `fileMode`; on success stores the
// stamp in the order and clears its changed flag. Returns 0 or an errno value.
int WriteOrderFile(const std::string& path, Order* order, const FieldCrypto& crypto,
                   const WriteStamp& stamp, WriteMode mode, unsigned fileMode);

// Moves the written cart or order file `from` to `to` in one rename, never
// over an existing file, and syncs both folders: a crash leaves one of the
// two names, never both. Returns 0, EEXIST, EXDEV (the folders lie on
// different file systems) or another errno value.
int MoveOrderFile(const std::string& from, const std::string& to);

// Reads the cart at `path`; when it is missing, writes an empty cart there
// (never replacing a file that appeared meanwhile) and reads it again.
// kMissing means the file could not even be created.
OrderReadResult LoadOrCreateOrder(const std::string& path, const FieldCrypto& crypto,
                                  const WriteStamp& stamp, unsigned fileMode, Order* order);
