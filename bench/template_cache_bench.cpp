// Cost of a template-cache hit: get the cached template and give it back.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/engine_prefs.h"
#include "engine/template_cache.h"

namespace {

// One cached template in a private working folder, templates kept cached
// and checked every 2 seconds, shared by all benchmark threads.
struct HitSetup {
  HitSetup() {
    char pattern[] = "/tmp/vantix-bench-XXXXXX";
    std::filesystem::current_path(mkdtemp(pattern));
    prefs.LoadPrefs();
    prefs.SetPref("CacheTemplates", "T");
    prefs.SetPref("CheckTemplateInterval", "2");
    path = std::filesystem::current_path() / "page.tpl";
    std::ofstream(path) << std::string(4096, 'x');
  }
  EnginePrefs prefs;
  TemplateCache cache{100};
  std::string path;
};

HitSetup& Setup() {
  static HitSetup setup;
  return setup;
}

void BM_TemplateCacheHit(benchmark::State& state) {
  HitSetup& s = Setup();
  for (auto _ : state) {
    TemplateLocker holder(s.cache);
    benchmark::DoNotOptimize(GetTemplateByPath(holder, s.path.c_str()));
  }
}
BENCHMARK(BM_TemplateCacheHit)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
