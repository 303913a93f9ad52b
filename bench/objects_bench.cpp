// User functions and in-memory tables: 10,000 calls of a one-line function in
// a LOOP against the same body written inline (the ratio of the two times is
// the call's overhead), and a TABLE of 10,000 rows against loading the same
// text as a file table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/output_stream.h"
#include "db/table.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/function_space.h"
#include "engine/html_form_context.h"

namespace {

struct BenchPage {
  CHTMLFormContext root{nullptr, "HTMLFORM"};
  CApplicationContext application{&root, nullptr};
  CBrowserContext browser{&application, nullptr};
  CFunctionSpaceContext top{&browser};
};

void RunTemplate(benchmark::State& state, const std::string& text) {
  BenchPage page;
  OutputStream out(1 << 20);
  for (auto _ : state) {
    out.Reset();
    page.top.Run(text.c_str(), &out, &page.top);
    benchmark::DoNotOptimize(out.GetText());
  }
}

void BM_FunctionCallsInLoop(benchmark::State& state) {
  RunTemplate(state,
              "[function name=cell]<td>[v]</td>[/function]"
              "[loop start=1&end=10000][cell v=[index]][/loop]");
}
BENCHMARK(BM_FunctionCallsInLoop)->Unit(benchmark::kMillisecond);

void BM_SameBodyInline(benchmark::State& state) {
  RunTemplate(state, "[loop start=1&end=10000]<td>[index]</td>[/loop]");
}
BENCHMARK(BM_SameBodyInline)->Unit(benchmark::kMillisecond);

std::string Rows() {
  std::string rows;
  for (int r = 0; r < 10000; ++r) {
    rows += "\nkey" + std::to_string(r) + "\tsome text\t" + std::to_string(r * 7) + "\tmore";
  }
  return rows;
}

void BM_TableTag10000Rows(benchmark::State& state) {
  RunTemplate(state, "[table name=t&fields=key,text,number,other]" + Rows() + "[/table]");
}
BENCHMARK(BM_TableTag10000Rows)->Unit(benchmark::kMillisecond);

void BM_FileTable10000Rows(benchmark::State& state) {
  char path[] = "/tmp/vantix-objects-bench-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) std::abort();
  ::close(fd);
  std::ofstream(path, std::ios::binary) << "key\ttext\tnumber\tother" << Rows();
  for (auto _ : state) {
    FileTable table;
    benchmark::DoNotOptimize(table.Load(path));
    table.Unload(Table::kUnloadDiscard);
  }
  std::remove(path);
}
BENCHMARK(BM_FileTable10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
