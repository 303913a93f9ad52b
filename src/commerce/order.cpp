/*
 * Every mutating call ends in Touch(), which sets the changed flag and recomputes the totals, so
 * Totals() always matches the header and items; the file reader and writer instead clear the flag
 * through Replace and MarkWritten.
 */
#include "commerce/order.h"

#include <utility>

bool Order::SetHeaderField(std::string_view name, std::string_view value) {
  if (!header_.Set(name, value)) return false;
  Touch();
  return true;
}

bool Order::AddItem(const LineItem& item) {
  if (items_.size() >= kMaxItems) return false;
  // The setters are run again on the copy, so an item whose fields were filled in directly still
  // gets a line-safe SKU and texts.
  LineItem copy = item;
  copy.SetSku(item.sku);
  for (int letter = 0; letter < 26; ++letter) copy.SetText(letter, item.texts[letter]);
  if (copy.quantity < 1) copy.quantity = 1;
  items_.push_back(std::move(copy));
  Touch();
  return true;
}

bool Order::RemoveAt(std::size_t position) {
  if (position >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  Touch();
  return true;
}

bool Order::RemoveBySku(std::string_view sku) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Only the first match is removed; a duplicated SKU needs another call for each further copy.
    if (items_[i].sku == sku) return RemoveAt(i);
  }
  return false;
}

void Order::ClearItems() {
  items_.clear();
  Touch();
}

LineItem* Order::MutableItem(std::size_t position) {
  return position < items_.size() ? &items_[position] : nullptr;
}

void Order::ItemChanged() { Touch(); }

void Order::Replace(OrderHeader header, std::vector<LineItem> items) {
  header_ = std::move(header);
  items_ = std::move(items);
  changed_ = false;
  Recompute();
}

void Order::MarkWritten(std::string_view date, std::string_view time) {
  header_.SetStored(HeaderFieldId("DATE"), date);
  header_.SetStored(HeaderFieldId("TIME"), time);
  changed_ = false;
}

void Order::Recompute() { totals_ = ComputeTotals(header_, items_); }

void Order::Touch() {
  changed_ = true;
  Recompute();
}
