/*
 * Checks how an Order derives its totals from items and header fields. It computes taxable and
 * non-taxable sums, tax at TAXRATE percent rounded to PRECISION places, and shipping from the
 * header cost plus per-unit item costs. Override fields replace the computed sums. Further tests
 * cover the item limit, normalizing of added items, removal, and setting header fields by name
 * according to their kind.
 */
#include "commerce/order_totals.h"

#include <gtest/gtest.h>

#include "commerce/order.h"

namespace {

// Fields are set directly, yet AddItem still normalizes the item, as the quantity -5 case below
// shows.
LineItem Item(const char* price, int quantity, bool taxable, const char* ship = "0") {
  LineItem item;
  item.price = Decimal::Parse(price);
  item.quantity = quantity;
  item.taxable = taxable;
  item.unitShipCost = Decimal::Parse(ship);
  return item;
}

}  // namespace

TEST(OrderTotalsTest, TableOfAmounts) {
  struct Case {
    const char* name;
    std::vector<LineItem> items;
    std::vector<std::pair<const char*, const char*>> header;
    const char *taxable, *nonTaxable, *tax, *shipping, *subtotal, *grand;
  } cases[] = {
      {"tax rounded",
       {Item("19.95", 3, true)},
       {{"TAXRATE", "8.25"}},
       "59.85",
       "0",
       "4.94",
       "0",
       "59.85",
       "64.79"},
      {"unrounded at precision 0",
       {Item("19.95", 3, true)},
       {{"TAXRATE", "8.25"}, {"PRECISION", "0"}},
       "59.85",
       "0",
       "4.937625",
       "0",
       "59.85",
       "64.787625"},
      {"taxable override recomputes tax",
       {Item("1", 1, true)},
       {{"TAXRATE", "5"}, {"TAXABLETOTAL", "100"}},
       "100",
       "0",
       "5",
       "0",
       "100",
       "105"},
      {"tax override wins",
       {Item("10", 1, true)},
       {{"TAXRATE", "5"}, {"TAXABLETOTAL", "100"}, {"TAXTOTAL", "7.777"}},
       "100",
       "0",
       "7.78",
       "0",
       "100",
       "107.78"},
      {"cents above ten thousand",
       {Item("10000.05", 3, false), Item("12345.67", 1, true)},
       {{"TAXRATE", "10"}},
       "12345.67",
       "30000.15",
       "1234.57",
       "0",
       "42345.82",
       "43580.39"},
      {"millions stay exact",
       {Item("1234567.89", 7, true)},
       {{"TAXRATE", "7.5"}},
       "8641975.23",
       "0",
       "648148.14",
       "0",
       "8641975.23",
       "9290123.37"},
      {"shipping taxed",
       {Item("20", 2, true, "1.5")},
       {{"TAXRATE", "10"}, {"SHIPCOST", "4.99"}, {"TAXABLESHIPPING", "T"}},
       "40",
       "0",
       "4.80",
       "7.99",
       "40",
       "52.79"},
      {"overrides for shipping and non-taxable",
       {Item("5", 1, false, "2")},
       {{"SHIPPINGTOTAL", "3.333"}, {"NONTAXABLETOTAL", "9.999"}},
       "0",
       "10",
       "0",
       "3.33",
       "10",
       "13.33"},
      {"precision clamped",
       {Item("1.23456789", 1, false)},
       {{"PRECISION", "99"}},
       "0",
       "1.23456789",
       "0",
       "0",
       "1.23456789",
       "1.23456789"},
  };
  // Worked case: 3 × 19.95 = 59.85 is taxable. 8.25% of it is 4.937625, kept whole at PRECISION 0
  // and rounded to 4.94 at the default 2, for a grand total of 64.79. With taxed shipping, 4.99 +
  // 2 × 1.5 = 7.99, and 10% of 40 + 7.99 is 4.799, which becomes 4.80. TAXABLETOTAL 100 replaces
  // the item sum and recomputes tax to 5, while TAXTOTAL 7.777 wins outright as 7.78.
  for (const Case& c : cases) {
    Order order;
    // Header fields are set before items; the totals must reflect both regardless of order.
    for (auto& [name, value] : c.header) ASSERT_TRUE(order.SetHeaderField(name, value)) << name;
    for (const LineItem& item : c.items) ASSERT_TRUE(order.AddItem(item));
    const OrderTotals& t = order.Totals();
    // On failure each message prints the computed value in exact form.
    EXPECT_EQ(t.taxable, Decimal::Parse(c.taxable)) << c.name << " " << t.taxable.ToExact();
    EXPECT_EQ(t.nonTaxable, Decimal::Parse(c.nonTaxable))
        << c.name << " " << t.nonTaxable.ToExact();
    EXPECT_EQ(t.tax, Decimal::Parse(c.tax)) << c.name << " " << t.tax.ToExact();
    EXPECT_EQ(t.shipping, Decimal::Parse(c.shipping)) << c.name << " " << t.shipping.ToExact();
    EXPECT_EQ(t.subtotal, Decimal::Parse(c.subtotal)) << c.name << " " << t.subtotal.ToExact();
    EXPECT_EQ(t.grand, Decimal::Parse(c.grand)) << c.name << " " << t.grand.ToExact();
  }
}

TEST(OrderTest, ItemsAreBoundedAndChangesRecompute) {
  Order order;
  EXPECT_FALSE(order.Changed());
  // kMaxItems items of 1 each sum to 500 with no tax or shipping, so the grand total of 500 shows
  // kMaxItems is 500.
  for (std::size_t i = 0; i < Order::kMaxItems; ++i)
    ASSERT_TRUE(order.AddItem(Item("1", 1, false)));
  // One more item is refused and the list stays at kMaxItems.
  EXPECT_FALSE(order.AddItem(Item("1", 1, false)));
  EXPECT_EQ(order.Items().size(), Order::kMaxItems);
  EXPECT_EQ(order.Totals().grand, Decimal::FromInt(500));
  EXPECT_TRUE(order.Changed());

  // AddItem clamps quantity -5 to 1 and cuts a 150-byte SKU to kSkuCapacity. In texts it stores a
  // tab as 0x1D and a CR LF pair as a single 0x0B.
  LineItem odd = Item("2", -5, false);
  odd.SetSku(std::string(150, 'S'));
  odd.texts[0] = "a\tb\r\nc";
  Order small;
  small.AddItem(odd);
  EXPECT_EQ(small.Items()[0].quantity, 1);
  EXPECT_EQ(small.Items()[0].sku.size(), LineItem::kSkuCapacity);
  EXPECT_EQ(small.Items()[0].texts[0],
            "a\x1D"
            "b\x0B"
            "c");

  small.AddItem(Item("3", 1, false));
  small.Items();
  // The order holds two items, so index 2 is past the end and nothing is removed.
  EXPECT_FALSE(small.RemoveAt(2));
  // Removal by the cut SKU takes the odd item, leaving the single item priced 3, so the grand
  // total is 3.
  EXPECT_TRUE(small.RemoveBySku(std::string(LineItem::kSkuCapacity, 'S')));
  EXPECT_EQ(small.Totals().grand, Decimal::FromInt(3));
  small.ClearItems();
  EXPECT_TRUE(small.Items().empty());
}

TEST(OrderHeaderTest, SettingByNameFollowsTheFieldKinds) {
  OrderHeader h;
  // Names match ignoring case, and EMAIL keeps at most 99 bytes.
  EXPECT_TRUE(h.Set("email", std::string(150, 'e')));
  EXPECT_EQ(h.Text(HeaderFieldId("EMAIL")).size(), 99u);
  // The misspelt name INVOUCENUMBER is accepted and sets INVOICENUMBER.
  EXPECT_TRUE(h.Set("INVOUCENUMBER", "inv-7"));
  EXPECT_EQ(h.Text(HeaderFieldId("INVOICENUMBER")), "inv-7");
  // Integer fields take the leading number, so "12abc" gives 12; flag fields read "true" as set
  // and "F" as clear.
  EXPECT_TRUE(h.Set("expmonth", "12abc"));
  EXPECT_EQ(h.Int(HeaderFieldId("EXPMONTH")), 12);
  EXPECT_TRUE(h.Set("taxexempt", "true"));
  EXPECT_TRUE(h.Flag(HeaderFieldId("TAXEXEMPT")));
  EXPECT_TRUE(h.Set("SAMEASSHIPPING", "F"));
  EXPECT_FALSE(h.Flag(HeaderFieldId("SAMEASSHIPPING")));
  // VERSION and DATE cannot be set by name, and an unknown name is refused.
  EXPECT_FALSE(h.Set("VERSION", "1.0"));
  EXPECT_FALSE(h.Set("DATE", "x"));
  EXPECT_FALSE(h.Set("NOSUCHFIELD", "x"));
  // A negative PRECISION is accepted and reads back as 0.
  EXPECT_TRUE(h.Set("PRECISION", "-3"));
  EXPECT_EQ(h.Precision(), 0);
  // Header texts store a newline as 0x0B and a tab as 0x1D, like item texts.
  EXPECT_TRUE(h.Set("COMMENT", "line1\nline2\tend"));
  EXPECT_EQ(h.Text(HeaderFieldId("COMMENT")),
            "line1\x0Bline2\x1D"
            "end");
}
