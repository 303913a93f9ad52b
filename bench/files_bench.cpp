// Costs behind sandboxes, the file tags and SHELL: binding a page among 1,000
// registered sandboxes, the file-access check, copying and checksumming a
// 100 MB file (against the system's cp), listing a folder of 10,000 entries,
// and starting 100 shell commands from a process holding 500 MB.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/child_process.h"
#include "base/crc32.h"
#include "base/file_ops.h"
#include "base/output_stream.h"
#include "base/path_confinement.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/text_util.h"
#include "config/sandbox_registry.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/context.h"
#include "engine/html_form_context.h"

namespace {

// A scratch folder removed at the end of the process.
const std::string& Scratch() {
  // Runs once. mkdtemp creates a unique folder. The exit handler calls Scratch() again, getting
  // this already-built folder, and removes the whole tree.
  static const std::string folder = [] {
    char pattern[] = "/tmp/vantix-bench-files-XXXXXX";
    std::string made = mkdtemp(pattern);
    std::atexit([] { std::filesystem::remove_all(Scratch()); });
    return made;
  }();
  return folder;
}

// A file of `megabytes` MB of varied bytes, made once.
std::string BigFile(int megabytes) {
  // The name carries the size, and the exists check skips rebuilding, so each size is written at
  // most once per process.
  std::string path = Scratch() + "/big" + std::to_string(megabytes);
  if (!std::filesystem::exists(path)) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int mb = 0; mb < megabytes; ++mb) {
      // Only the low 8 bits are kept. For example, i = 9, mb = 0 gives 279, stored as 23.
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + mb);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  return path;
}

void BM_BindPageAmong1000Sandboxes(benchmark::State& state) {
  // Writes a header and 1,000 rows, site0 to site999, each with path /srv/web/siteN, zero flags
  // and an empty STATE.
  std::string table = Scratch() + "/VNTX_Sandbox.db";
  {
    std::ofstream out(table);
    out << "Name\tPath\tCOMMERCE\tEMAILER\tTRIGGERS\tSTATE\n";
    for (int i = 0; i < 1000; ++i) out << "site" << i << "\t/srv/web/site" << i << "\t0\t0\t0\t\n";
  }
  SandboxRegistry registry;
  registry.Load(table.c_str());
  SandboxEntry entry{};
  for (auto _ : state) {
    // The last row: every entry is compared first.
    benchmark::DoNotOptimize(registry.FindByPath("/srv/web/site999/shop/index.html", &entry));
  }
}
BENCHMARK(BM_BindPageAmong1000Sandboxes);

// Binds the calling thread to a sandbox whose folders exist.
struct BoundSandbox {
  // Creates the folders under the scratch folder, fills the sandbox in this object's own request,
  // and registers that request as current. The object must outlive every call that reads the
  // current request.
  BoundSandbox() {
    std::filesystem::create_directories(Scratch() + "/web/shop/data/orders/2024");
    SandboxEntry& s = request.sandbox;
    BoundedCopy(s.root, "SandBoxes/shop/", kPathMax);
    BoundedCopy(s.pathPrefix, (Scratch() + "/web/shop/").c_str(), kPathMax);
    BoundedCopy(s.folder, (Scratch() + "/SandBoxes/shop/").c_str(), kPathMax);
    BoundedCopy(s.globalsFolder, (Scratch() + "/SandBoxes/Globals/").c_str(), kPathMax);
    SetCurrentRequest(&request);
  }
  // Clears the current request so that nothing keeps pointing at this object's member once it is
  // destroyed.
  ~BoundSandbox() { SetCurrentRequest(nullptr); }
  RequestData request;
};

void BM_AccessCheckWithoutLinks(benchmark::State& state) {
  // Plain strings with nothing on disk, so only the path cleaning and prefix tests are timed.
  const std::string path = "/srv/web/shop/data/orders/x.db";
  const std::string folders[] = {"/srv/web/shop/", "/engine/SandBoxes/shop/",
                                 "/engine/SandBoxes/Globals/"};
  for (auto _ : state) {
    std::string clean;
    bool allowed = false;
    if (AbsoluteCleanPath(path, "/engine", &clean)) {
      // Because || short-circuits, the remaining folders are skipped once one of them matches.
      for (const std::string& folder : folders) allowed = allowed || PathIsWithin(clean, folder);
    }
    benchmark::DoNotOptimize(allowed);
  }
}
BENCHMARK(BM_AccessCheckWithoutLinks);

void BM_AccessCheckResolvingLinks(benchmark::State& state) {
  BoundSandbox bound;
  // Lies inside pathPrefix. The 2024 folder exists from BoundSandbox, while x.db does not.
  const std::string path = Scratch() + "/web/shop/data/orders/2024/x.db";
  std::string usable;
  for (auto _ : state)
    benchmark::DoNotOptimize(AccessiblePath(path.c_str(), false, false, &usable));
}
BENCHMARK(BM_AccessCheckResolvingLinks);

void BM_CopyFile100MB(benchmark::State& state) {
  std::string from = BigFile(100);
  // The same destination is overwritten on each pass. 100LL << 20 is 104,857,600 bytes per pass.
  for (auto _ : state) benchmark::DoNotOptimize(CopyRegularFile(from, Scratch() + "/copy"));
  state.SetBytesProcessed(state.iterations() * (100LL << 20));
}
BENCHMARK(BM_CopyFile100MB)->Unit(benchmark::kMillisecond);

void BM_SystemCp100MB(benchmark::State& state) {
  // Built once. Each run goes through the shell, so process start-up is timed along with the copy.
  std::string command = "cp " + BigFile(100) + " " + Scratch() + "/cpcopy";
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        RunShellCommand(command.c_str(), "", {}, [](const char*, std::size_t) {}));
  }
  state.SetBytesProcessed(state.iterations() * (100LL << 20));
}
BENCHMARK(BM_SystemCp100MB)->Unit(benchmark::kMillisecond);

void BM_FileCrc32_100MB(benchmark::State& state) {
  std::string path = BigFile(100);
  std::uint32_t crc = 0;
  for (auto _ : state) benchmark::DoNotOptimize(EngineCrc32().FileCrc32(path.c_str(), &crc));
  state.SetBytesProcessed(state.iterations() * (100LL << 20));
}
BENCHMARK(BM_FileCrc32_100MB)->Unit(benchmark::kMillisecond);

void BM_ListFiles10000(benchmark::State& state) {
  std::string folder = Scratch() + "/many/";
  // Filled only when absent, so the 10,000 files, each holding its index as text, are made once
  // per process.
  if (!std::filesystem::exists(folder)) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 10000; ++i) std::ofstream(folder + "f" + std::to_string(i) + ".txt") << i;
  }
  // The same context chain that page processing builds: form root, application, browser, then the
  // top FUNCTIONSPACE context.
  CHTMLFormContext root(nullptr, "HTMLFORM");
  CApplicationContext application(&root, nullptr);
  CBrowserContext browser(&application, nullptr);
  CContext top(&browser, "FUNCTIONSPACE");
  std::string text = "[listfiles path=" + folder + "][filename] [size] [modtime]\n[/listfiles]";
  OutputStream out(1 << 20);
  for (auto _ : state) {
    // Reset reuses the 1 MB buffer, so each pass starts from empty output.
    out.Reset();
    top.Run(text.c_str(), &out, &top);
    benchmark::DoNotOptimize(out.GetText());
  }
}
BENCHMARK(BM_ListFiles10000)->Unit(benchmark::kMillisecond);

void BM_100ShellEchoesHolding500MB(benchmark::State& state) {
  // 500u << 20 is 524,288,000 bytes.
  std::vector<char> tables(500u << 20);
  std::memset(tables.data(), 1, tables.size());  // resident, as loaded tables are
  std::string out;
  // Runs 100 commands per iteration, so the time per command is the iteration time divided by 100.
  // out is never cleared and keeps growing across iterations.
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      RunShellCommand("echo hi", "", {},
                      [&out](const char* d, std::size_t n) { out.append(d, n); });
    }
  }
  // Using the buffer after the loop keeps it from being dropped as unused while the commands run.
  benchmark::DoNotOptimize(tables.data());
}
BENCHMARK(BM_100ShellEchoesHolding500MB)->Unit(benchmark::kMillisecond);

}  // namespace
