// Table load, lookup and commit on a generated 100,000-row, 10-field table.
// Load speed is reported beside a plain read of the same file; the memory
// benchmark reports resident memory added by one load per byte of file; run it
// alone (--benchmark_filter=Memory): earlier benchmarks leave freed memory
// resident and hide the figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/db_cache.h"
#include "db/table.h"
#include "db/table_settings.h"

namespace {

constexpr int kRows = 100000;
constexpr int kFields = 10;

// Removes the generated folder when the process ends.
struct TempFolder {
  std::string path;  // the folder, empty until made
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// Path of the generated table, made once per process.
const std::string& TablePath() {
  static TempFolder folder;
  static const std::string path = [] {
    char name[] = "/tmp/vantix-table-bench-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    folder.path = name;
    std::string file = folder.path + "/bench.db";
    std::ofstream out(file, std::ios::binary);
    for (int f = 0; f < kFields; ++f) out << (f ? "\t" : "") << "field" << f;
    out << '\r';
    unsigned seed = 12345;
    for (int r = 0; r < kRows; ++r) {
      out << "key" << r;
      for (int f = 1; f < kFields; ++f) {
        seed = seed * 1103515245u + 12345u;
        out << '\t' << std::string(4 + (seed >> 16) % 13, static_cast<char>('a' + f));
      }
      out << '\r';
    }
    return file;
  }();
  return path;
}

std::size_t FileSize() {
  std::ifstream in(TablePath(), std::ios::binary | std::ios::ate);
  return static_cast<std::size_t>(in.tellg());
}

// Resident bytes of this process.
std::size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f && std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  if (f) std::fclose(f);
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> buffer(FileSize());
  for (auto _ : state) {
    int fd = ::open(TablePath().c_str(), O_RDONLY);
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_TableLoad(benchmark::State& state) {
  for (auto _ : state) {
    FileTable t;
    if (t.Load(TablePath().c_str()) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(t.NumRecords());
    t.Unload(Table::kUnloadDiscard);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}
BENCHMARK(BM_TableLoad)->Unit(benchmark::kMillisecond);

void BM_TableLoadMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t before = ResidentBytes();
    FileTable t;
    t.Load(TablePath().c_str());
    std::size_t after = ResidentBytes();
    state.counters["resident_per_file_byte"] =
        static_cast<double>(after - before) / static_cast<double>(FileSize());
    state.counters["file_MB"] = static_cast<double>(FileSize()) / 1e6;
    t.Unload(Table::kUnloadDiscard);
  }
}
BENCHMARK(BM_TableLoadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  FileTable t;
  t.Load(TablePath().c_str());
  unsigned seed = 1;
  for (auto _ : state) {
    seed = seed * 1103515245u + 12345u;
    std::string key = "KEY" + std::to_string((seed >> 8) % kRows);
    const char* out = nullptr;
    benchmark::DoNotOptimize(t.Lookup("field0", key.c_str(), "field9", &out, false));
  }
  t.Unload(Table::kUnloadDiscard);
}
BENCHMARK(BM_Lookup)->Unit(benchmark::kMicrosecond);

TableWriteSettings gSettings;
TableWriteSettings BenchSettings() { return gSettings; }

// Argument: 1 with safe write (temporary file, sync, renames), 0 in place.
void BM_Commit(benchmark::State& state) {
  gSettings = TableSettingsFromPreferences();
  gSettings.safeWrite = state.range(0) != 0;
  SetTableSettingsSource(&BenchSettings);
  FileTable t;
  t.Load(TablePath().c_str());
  for (auto _ : state) {
    t.SetCell(0, 0, "key0");
    if (t.Commit() != 0) state.SkipWithError("commit failed");
  }
  t.Unload(Table::kUnloadDiscard);
  SetTableSettingsSource(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize()));
}
BENCHMARK(BM_Commit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A page's use of a table already in the cache: find it, take and release its
// read lock. This is the cost every cached table read pays.
void BM_CachedOpen(benchmark::State& state) {
  {
    DBLocker warm(DatabaseCache());
    if (!OpenDatabaseByPath(warm, TablePath().c_str(), RwLock::kRead, nullptr)) {
      state.SkipWithError("open failed");
      return;
    }
  }
  for (auto _ : state) {
    DBLocker locker(DatabaseCache());
    benchmark::DoNotOptimize(OpenDatabaseByPath(locker, TablePath().c_str(), RwLock::kRead, nullptr));
  }
}
BENCHMARK(BM_CachedOpen)->Unit(benchmark::kNanosecond);

}  // namespace
