// The computed money totals of an order, in exact decimal arithmetic. Each
// amount is rounded to the order's PRECISION decimals (half away from zero);
// PRECISION 0 leaves amounts unrounded.
#pragma once

#include <vector>

#include "commerce/decimal.h"
#include "commerce/line_item.h"
#include "commerce/order_header.h"

struct OrderTotals {
  Decimal grand;
  Decimal subtotal;
  Decimal taxable;
  Decimal nonTaxable;
  Decimal tax;
  Decimal shipping;
};

OrderTotals ComputeTotals(const OrderHeader& header, const std::vector<LineItem>& items);
