/*
 * Setters that cut or normalise raw text before it enters a LineItem, and the parser of
 * TEXTA..TEXTZ names.
 */
#include "commerce/line_item.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "commerce/order_header.h"

void LineItem::SetSku(std::string_view value) { sku = CutTo(LineSafe(value), kSkuCapacity); }

// The letter indexes texts directly, so it must lie in 0..25.
void LineItem::SetText(int letter, std::string_view value) { texts[letter] = LineSafe(value); }

void LineItem::SetQuantity(std::string_view value) {
  // strtoll needs a terminated string, so at most 64 characters are copied; "0", "-5" and "abc"
  // all end as 1.
  std::string copy(value.substr(0, 64));
  long long q = std::strtoll(copy.c_str(), nullptr, 10);
  quantity = static_cast<int>(std::clamp<long long>(q, 1, INT_MAX));
}

int TextFieldLetter(std::string_view name) {
  if (name.size() < 5 || strncasecmp(name.data(), "TEXT", 4) != 0) return -1;
  char c = name[4];
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}
