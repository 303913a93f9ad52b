/*
 * Adds up an order's money from its line items and header. Item amounts go into taxable or
 * non-taxable totals, and item shipping is added to the header's SHIPCOST. Tax comes from TAXRATE,
 * optionally on shipping too. Any non-empty override field in the header then replaces the
 * computed total it names.
 */
#include "commerce/order_totals.h"

namespace {

constexpr int kTaxRate = HeaderFieldId("TAXRATE");
constexpr int kShipCost = HeaderFieldId("SHIPCOST");
constexpr int kTaxableShipping = HeaderFieldId("TAXABLESHIPPING");
constexpr int kNonTaxableOverride = HeaderFieldId("NONTAXABLETOTAL");
constexpr int kTaxableOverride = HeaderFieldId("TAXABLETOTAL");
constexpr int kTaxOverride = HeaderFieldId("TAXTOTAL");
constexpr int kShippingOverride = HeaderFieldId("SHIPPINGTOTAL");

}  // namespace

OrderTotals ComputeTotals(const OrderHeader& header, const std::vector<LineItem>& items) {
  const int precision = header.Precision();
  auto round = [precision](const Decimal& d) { return precision != 0 ? d.Round(precision) : d; };
  const Decimal rate = header.Dec(kTaxRate);
  // Tax is rounded once on each total, not once per item.
  auto taxOn = [&](const Decimal& amount) { return round((amount * rate).Shift(2)); };

  OrderTotals t;
  for (const LineItem& item : items) {
    Decimal quantity = Decimal::FromInt(item.quantity);
    // Each line is rounded before it is added. For example, with precision 2, 3 × 0.333 = 0.999
    // adds 1.00.
    Decimal amount = round(quantity * item.price);
    (item.taxable ? t.taxable : t.nonTaxable) = (item.taxable ? t.taxable : t.nonTaxable) + amount;
    t.shipping = t.shipping + round(quantity * item.unitShipCost);
  }
  t.shipping = t.shipping + header.Dec(kShipCost);
  t.tax = taxOn(t.taxable);
  // Shipping is taxed only when TAXABLESHIPPING is stored as "T".
  if (header.Flag(kTaxableShipping)) t.tax = t.tax + taxOn(t.shipping);

  // Empty override text leaves the computed total. Any other text replaces the total with its
  // rounded parse.
  auto override = [&](int field, Decimal& total) {
    if (header.Text(field).empty()) return false;
    total = round(Decimal::Parse(header.Text(field)));
    return true;
  };
  // Shipping is overridden before tax is recomputed, so tax on shipping uses the overriding
  // amount.
  override(kNonTaxableOverride, t.nonTaxable);
  override(kShippingOverride, t.shipping);
  // Tax is recomputed from an overriding TAXABLETOTAL only when TAXTOTAL is empty. Otherwise the
  // override on the next line sets the tax directly.
  if (override(kTaxableOverride, t.taxable) && header.Text(kTaxOverride).empty()) {
    t.tax = taxOn(t.taxable);
    if (header.Flag(kTaxableShipping)) t.tax = t.tax + taxOn(t.shipping);
  }
  override(kTaxOverride, t.tax);

  // The subtotal excludes shipping and tax.
  t.subtotal = round(t.taxable + t.nonTaxable);
  t.grand = round(t.shipping + t.taxable + t.tax + t.nonTaxable);
  return t;
}
