// Cost of arithmetic and flow control: one evaluation of a typical expression
// (the evaluator alone and as a MATH tag in a page), and a 1,000-iteration LOOP
// whose body holds a MATH and a SHOWIF.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "base/output_stream.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/context.h"
#include "engine/html_form_context.h"
#include "expr/math_parser.h"

namespace {

constexpr const char* kExpression = "total=(price*quantity+shipping)*(1+rate/100); total>100";

void SetUpVariables(MathParser& parser) {
  char setup[] = "price=19.95; quantity=3; shipping=4.5; rate=8.25";
  MathValue ignored;
  parser.Evaluate(setup, ignored);
}

void BM_EvaluateExpression(benchmark::State& state) {
  MathParser parser;
  SetUpVariables(parser);
  char text[128];
  for (auto _ : state) {
    std::strcpy(text, kExpression);
    MathValue result;
    benchmark::DoNotOptimize(parser.Evaluate(text, result));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateExpression);

// A page's chain, as page processing builds it.
struct BenchPage {
  CHTMLFormContext root{nullptr, "HTMLFORM"};
  CApplicationContext application{&root, nullptr};
  CBrowserContext browser{&application, nullptr};
  CContext top{&browser, "FUNCTIONSPACE"};
};

void RunTemplate(benchmark::State& state, const std::string& text) {
  BenchPage page;
  OutputStream out(64 * 1024);
  page.top.Run("[math show=F]price=19.95; quantity=3; shipping=4.5; rate=8.25; sum=0[/math]", &out,
               &page.top);
  for (auto _ : state) {
    out.Reset();
    page.top.Run(text.c_str(), &out, &page.top);
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MathTag(benchmark::State& state) {
  RunTemplate(state, std::string("[math]") + kExpression + "[/math]");
}
BENCHMARK(BM_MathTag);

void BM_Loop1000WithMathAndShowIf(benchmark::State& state) {
  RunTemplate(state,
              "[loop start=1&end=1000][math]sum=sum+[index]*2[/math]"
              "[showif [index]<500]<b>[index]</b>[/showif][/loop]");
}
BENCHMARK(BM_Loop1000WithMathAndShowIf);

}  // namespace
