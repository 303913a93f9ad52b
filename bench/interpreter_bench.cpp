// Cost of interpreting templates: plain text, many variable reads and deeply
// nested tags, each at 1x, 10x and 100x the base size, so that bytes/s and
// tags/s staying flat across sizes shows linear cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/context.h"
#include "engine/html_form_context.h"
#include "engine/page_stores.h"

namespace {

// A page's chain, as page processing builds it, with 50 global variables.
struct BenchPage {
  BenchPage() {
    root.OwnParams()->Parse("q=1&name=bench", false);
    for (int i = 0; i < 50; ++i) {
      std::string name = "var" + std::to_string(i);
      application.Stores()->TextVariables().Set(name.c_str(), "value of a variable");
    }
  }
  CHTMLFormContext root{nullptr, "HTMLFORM"};
  CApplicationContext application{&root, nullptr};
  CBrowserContext browser{&application, nullptr};
  CContext top{&browser, "FUNCTIONSPACE"};
};

// Runs `text` repeatedly; `tags` is the number of bracketed names in it.
void RunTemplate(benchmark::State& state, const std::string& text, long tags) {
  BenchPage page;
  OutputStream out(text.size() * 2 + 1024);
  for (auto _ : state) {
    out.Reset();
    page.top.Run(text.c_str(), &out, &page.top);
    benchmark::DoNotOptimize(out.GetText());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tags/s"] =
      benchmark::Counter(static_cast<double>(tags), benchmark::Counter::kIsIterationInvariantRate);
}

std::string Repeat(const std::string& unit, long times) {
  std::string s;
  s.reserve(unit.size() * static_cast<std::size_t>(times));
  for (long i = 0; i < times; ++i) s += unit;
  return s;
}

// 10 KB of HTML without tags per size unit.
void BM_PlainText(benchmark::State& state) {
  std::string unit = "<p class=\"x\">Plain text of a page, no tags here at all.</p>\n";
  RunTemplate(state, Repeat(unit, 160 * state.range(0)), 0);
}

// 216 names per size unit, between short runs of text.
void BM_VariableReads(benchmark::State& state) {
  std::string unit;
  for (int i = 0; i < 50; ++i) unit += "<td>[var" + std::to_string(i) + "]</td>";
  unit += "[q][name][nosuchname][:insecure:q]";
  // Each unit has 54 names: 50 variables and four others.
  std::string text = Repeat(unit, 4 * state.range(0));
  RunTemplate(state, text, 54 * 4 * state.range(0));
}

// Blocks of 40 nested scopes with a variable read and an assignment inside.
void BM_NestedTags(benchmark::State& state) {
  const int depth = 40;
  std::string block = Repeat("[scope a=1]", depth) + "[text]x=[var1][/text][x][a]" +
                      Repeat("[/scope]", depth) + "\n";
  RunTemplate(state, Repeat(block, 5 * state.range(0)), (depth + 4) * 5 * state.range(0));
}

// Skipped bodies (a false condition's path): nested comments searched without output.
void BM_SkippedBodies(benchmark::State& state) {
  std::string block = "[!]" + Repeat("[!] skipped [var1] [scope]x[/scope] [/!]", 20) + "[/!]ok\n";
  RunTemplate(state, Repeat(block, 10 * state.range(0)), 10 * state.range(0));
}

BENCHMARK(BM_PlainText)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_VariableReads)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_NestedTags)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_SkippedBodies)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
