// LineItem: one line of a cart or order. A value type.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "commerce/decimal.h"

struct LineItem {
  static constexpr std::size_t kSkuCapacity = 99;

  int quantity = 1;
  Decimal price;
  bool taxable = false;
  bool canEmail = false;
  Decimal unitShipCost;
  std::string sku;                    // line-safe, at most kSkuCapacity bytes
  std::array<std::string, 26> texts;  // TEXTA..TEXTZ, line-safe; empty when absent

  // Setters that make the value line-safe (and cut the SKU).
  void SetSku(std::string_view value);
  void SetText(int letter, std::string_view value);
  // Quantity as "%d" reads it, 1 when below 1.
  void SetQuantity(std::string_view value);
};

// The letter index (0 for A .. 25 for Z) of "TEXTA".."TEXTZ" at the start of
// `name` (case-insensitive), or -1.
int TextFieldLetter(std::string_view name);
