// Page processing in-process, without the web server: one whole page (context
// chain, default headers, template fetch from the cache, interpretation,
// header lines) per iteration, for the interpreted page with a dozen variables
// that script/bench measures through nginx, and for the same text uncopied.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../tests/support/work_folder.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "config/engine_prefs.h"
#include "frontend/page.h"

namespace {

namespace fs = std::filesystem;

std::string DozenVariablesPage() {
  std::ifstream in(fs::path(VANTIX_BENCH_PAGES) / "dozen_variables.html", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RunPages(benchmark::State& state, const std::string& text) {
  WorkFolder folder;
  WorkFolder::Write("vantix.ini", "Preference\tValue\nCacheTemplates\tT\n");
  WorkFolder::Write("page.html", text);
  EnginePrefs prefs;
  prefs.LoadPrefs();
  std::string path = (folder.Path() / "page.html").string();
  for (auto _ : state) {
    RequestData request;
    BoundedCopy(request.physicalPath, path.c_str(), kPathMax);
    OutputStream body(16384);
    OutputStream headers(256);
    ProcessPage(&request, &body, &headers);
    benchmark::DoNotOptimize(body.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_InterpretedPage(benchmark::State& state) { RunPages(state, DozenVariablesPage()); }

void BM_CopiedPage(benchmark::State& state) {
  std::string text = DozenVariablesPage();
  text.replace(text.find("HAS_VANTIX_TAGS"), 15, "plain text page");
  RunPages(state, text);
}

}  // namespace

BENCHMARK(BM_InterpretedPage);
BENCHMARK(BM_CopiedPage);
