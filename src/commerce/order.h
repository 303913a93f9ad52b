// Order: the in-memory cart or order (header, line items, computed totals)
// with the changed flag that decides whether its file is written back. A
// value type; the context that holds it serialises access.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "commerce/line_item.h"
#include "commerce/order_header.h"
#include "commerce/order_totals.h"

class Order {
 public:
  static constexpr std::size_t kMaxItems = 500;

  Order() { Recompute(); }

  const OrderHeader& Header() const { return header_; }
  const std::vector<LineItem>& Items() const { return items_; }
  const OrderTotals& Totals() const { return totals_; }
  bool Changed() const { return changed_; }

  // Sets a header field by name (OrderHeader::Set); false for unknown names.
  bool SetHeaderField(std::string_view name, std::string_view value);
  // Appends a copy of `item` (SKU and texts made line-safe, quantity at least
  // 1); false, and nothing added, when the order already holds kMaxItems.
  bool AddItem(const LineItem& item);
  // Remove the item at a 0-based position, or the first whose SKU equals
  // `sku` exactly; false when there is none.
  bool RemoveAt(std::size_t position);
  bool RemoveBySku(std::string_view sku);
  void ClearItems();
  // Item to change in place; call ItemChanged() afterwards. Null outside the list.
  LineItem* MutableItem(std::size_t position);
  void ItemChanged();

  // Used by the file reader: replaces everything and clears the changed flag.
  void Replace(OrderHeader header, std::vector<LineItem> items);
  // Used by the file writer: records the DATE and TIME written and clears
  // the changed flag.
  void MarkWritten(std::string_view date, std::string_view time);

 private:
  void Recompute();
  void Touch();

  OrderHeader header_;
  std::vector<LineItem> items_;  // at most kMaxItems
  OrderTotals totals_;           // recomputed after every change
  bool changed_ = false;         // changed since read or written
};
