// The cart tags in whole pages: ADDLINEITEM against a 100,000-row product
// table inside an open order (the table loaded once, before timing), and a
// LINEITEMS loop over 500 items joined with that table. Times are per page;
// the counters give the time per added or listed item.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/work_folder.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "config/engine_prefs.h"
#include "frontend/page.h"

namespace {

constexpr int kProducts = 100000;
constexpr int kItems = 400;

std::string ProductTable() {
  std::string text = "SKU\tprice\ttaxable\tcanEmail\tunitShipCost\tname\n";
  for (int i = 0; i < kProducts; ++i) {
    text += "sku" + std::to_string(i) + "\t" + std::to_string(i % 97) + ".95\tT\tF\t0.5\tProduct " +
            std::to_string(i) + "\n";
  }
  return text;
}

void RunPage(benchmark::State& state, const std::string& page, int perPage) {
  WorkFolder folder;
  WorkFolder::Write("vantix.ini", "Preference\tValue\nInterpretAll\tT\nCacheTemplates\tT\n");
  WorkFolder::Write("products.db", ProductTable());
  WorkFolder::Write("page.html", page);
  EnginePrefs prefs;
  prefs.LoadPrefs();
  std::string path = (folder.Path() / "page.html").string();
  std::string shown;
  auto run = [&path, &shown] {
    RequestData request;
    BoundedCopy(request.physicalPath, path.c_str(), kPathMax);
    OutputStream body(65536);
    OutputStream headers(256);
    ProcessPage(&request, &body, &headers);
    benchmark::DoNotOptimize(body.Data());
    shown = body.Str().substr(0, 300);
  };
  run();  // loads the product table into the cache
  if (std::getenv("VANTIX_BENCH_SHOW")) std::fprintf(stderr, "%s\n", shown.c_str());
  for (auto _ : state) run();
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * perPage,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AddLineItems(benchmark::State& state) {
  std::string adds;
  for (int i = 0; i < kItems; ++i) {
    adds += "[addlineitem file=cart&db=products.db&sku=SKU" + std::to_string(i * 241 % kProducts) +
            "]quantity=2[/addlineitem]";
  }
  RunPage(state, "[clearlineitems file=cart][orderfile file=cart]" + adds + "[/orderfile]", kItems);
}
BENCHMARK(BM_AddLineItems)->Unit(benchmark::kMillisecond);

void BM_LineItemsJoin(benchmark::State& state) {
  std::string adds;
  for (int i = 0; i < 500; ++i) {
    adds += "[addlineitem file=cart&db=products.db&sku=sku" + std::to_string(i * 199 % kProducts) +
            "][/addlineitem]";
  }
  RunPage(state,
          "[orderfile file=cart][showif [numlineitems]=0]" + adds +
              "[/showif][lineitems db=products.db][sku] [name] [quantity];[/lineitems][/orderfile]",
          500);
}
BENCHMARK(BM_LineItemsJoin)->Unit(benchmark::kMillisecond);

}  // namespace
