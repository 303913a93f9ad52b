// Parses arbitrary bytes as a cart or order file and checks that what was
// read survives a write and a second read unchanged (header texts, items and
// totals), and that amounts read from any text round-trip exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commerce/decimal.h"
#include "commerce/order_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Decimal amount = Decimal::Parse(text);
  if (!(Decimal::Parse(amount.ToExact()) == amount)) std::abort();

  Order order;
  if (ParseOrderText(text, FieldCrypto(), &order).status != OrderReadStatus::kOk) return 0;
  const WriteStamp stamp{"01/01/2026", "00:00:00"};
  std::string written = FormatOrderText(order, FieldCrypto(), stamp);
  Order again;
  if (ParseOrderText(written, FieldCrypto(), &again).status != OrderReadStatus::kOk) std::abort();
  if (again.Items().size() != order.Items().size()) std::abort();
  for (std::size_t i = 0; i < kHeaderFieldCount; ++i) {
    if (i == 1 || i == 2) continue;  // DATE and TIME take the stamp
    if (again.Header().Text(static_cast<int>(i)) != order.Header().Text(static_cast<int>(i))) {
      std::abort();
    }
  }
  if (!(again.Totals().grand == order.Totals().grand)) std::abort();
  if (FormatOrderText(again, FieldCrypto(), stamp) != written) std::abort();
  return 0;
}
