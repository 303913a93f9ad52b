// Cost of the cart file cycle (read a 500-item cart, change one field, write
// it) against a plain read, split and write of the same bytes, both without
// the sync to disk; and of one card check.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commerce/card_check.h"
#include "commerce/order_file.h"

namespace {

// A fixed stamp keeps every formatted write identical, so the file size stays the same from pass
// to pass.
const WriteStamp kStamp{"01/02/2026", "10:11:12"};

// Builds 500 items with quantity 1 + i % 7 and taxable set on even i. For example, i = 8 gives
// quantity 2, taxable.
std::string CartText() {
  Order order;
  order.SetHeaderField("NAME", "Bench Customer");
  order.SetHeaderField("TAXRATE", "8.25");
  for (int i = 0; i < 500; ++i) {
    LineItem item;
    item.SetSku("SKU-" + std::to_string(i));
    item.quantity = 1 + i % 7;
    item.price = Decimal::Parse("19.95");
    item.taxable = i % 2 == 0;
    item.SetText(0, "Product description number " + std::to_string(i));
    item.SetText(1, "colour blue");
    order.AddItem(item);
  }
  return FormatOrderText(order, FieldCrypto(), kStamp);
}

// mkstemp rewrites the XXXXXX in pattern in place and creates the file. Only the name is kept.
std::string TempPath() {
  char pattern[] = "/tmp/vantix-bench-cart-XXXXXX";
  int fd = mkstemp(pattern);
  close(fd);
  return pattern;
}

// Appends 64 KB chunks until read returns 0 or a negative value.
std::string ReadAll(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

void WriteAll(const std::string& path, const std::string& text) {
  // There is no O_CREAT, so the file must already exist, which TempPath ensures. O_TRUNC drops any
  // older, longer content.
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
  close(fd);
}

void BM_CartCycle(benchmark::State& state) {
  std::string path = TempPath();
  WriteAll(path, CartText());
  for (auto _ : state) {
    Order order;
    ParseOrderText(ReadAll(path), FieldCrypto(), &order);
    // Sets the same value on every pass, so after the first write each cycle rewrites the same
    // bytes.
    order.SetHeaderField("EMAIL", "someone@example.com");
    WriteAll(path, FormatOrderText(order, FieldCrypto(), kStamp));
  }
  unlink(path.c_str());
}
BENCHMARK(BM_CartCycle);

void BM_PlainReadSplitWrite(benchmark::State& state) {
  std::string path = TempPath();
  WriteAll(path, CartText());
  for (auto _ : state) {
    std::string text = ReadAll(path);
    std::vector<std::vector<std::string>> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      // end is the newline that closes this line. A tab found past it belongs to the next line.
      std::size_t end = text.find('\n', at);
      std::vector<std::string> fields;
      std::size_t start = at;
      for (;;) {
        std::size_t tab = text.find('\t', start);
        // Example: in "a\tb\nc\n", the second search finds no tab before end 3, so the field is
        // "b", taken from 2 up to the newline.
        if (tab == std::string::npos || tab > end) {
          fields.emplace_back(text, start, end - start);
          break;
        }
        fields.emplace_back(text, start, tab - start);
        start = tab + 1;
      }
      lines.push_back(std::move(fields));
      at = end + 1;
    }
    std::string out;
    out.reserve(text.size());
    for (const auto& fields : lines) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        // A tab goes before every field but the first, and a newline after each line, rebuilding
        // the input when it ends with a newline.
        if (i) out += '\t';
        out += fields[i];
      }
      out += '\n';
    }
    WriteAll(path, out);
  }
  unlink(path.c_str());
}
BENCHMARK(BM_PlainReadSplitWrite);

void BM_CardCheck(benchmark::State& state) {
  for (auto _ : state) {
    // The mask is parsed inside the loop, so its cost is part of each timed check.
    benchmark::DoNotOptimize(CardPasses("4111 1111 1111 1111", ParseCardMask("VISA+MC", true)));
  }
}
BENCHMARK(BM_CardCheck);

}  // namespace
