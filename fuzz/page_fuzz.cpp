// A whole page from hostile input: the first line is the request's form text
// (command, cmd, REQUIREDFIELDS, ...), the rest the requested template. The
// page runs in a private working folder with the shipped installation files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "config/engine_prefs.h"
#include "frontend/page.h"
#include "fuzz_input.h"

namespace {

namespace fs = std::filesystem;

// The engine's working folder, made once with the installation files. Pages
// run inside it; the fuzzer's own relative paths need the original folder.
fs::path WorkFolder() {
  static const fs::path folder = [] {
    // In TMPDIR: script/fuzz points it at the run's private folder.
    std::string pattern = (fs::temp_directory_path() / "vantix-page-fuzz-XXXXXX").string();
    fs::path made = mkdtemp(pattern.data());
    fs::copy(fs::path(VANTIX_SOURCE_DIR) / "data", made, fs::copy_options::recursive);
    return made;
  }();
  return folder;
}

// Runs `run` with the working folder as the current folder.
template <typename Run>
void InWorkFolder(Run run) {
  fs::path previous = fs::current_path();
  fs::current_path(WorkFolder());
  static EnginePrefs* prefs = [] {
    auto* loaded = new EnginePrefs;
    loaded->LoadPrefs();
    return loaded;
  }();
  (void)prefs;
  run();
  fs::current_path(previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string form, page;
  SplitFirstLine(data, size, &form, &page);
  std::string path = (WorkFolder() / "page.html").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "HAS_VANTIX_TAGS" << page;
  RequestData request;
  BoundedCopy(request.physicalPath, path.c_str(), kPathMax);
  BoundedCopy(request.docRootPrefix, WorkFolder().c_str(), kPathMax);
  request.formArgs->Parse(form.c_str(), false);
  OutputStream body(16384);
  OutputStream headers(256);
  InWorkFolder([&] { ProcessPage(&request, &body, &headers); });
  Sink(body.GetSize() + headers.GetSize());
  return 0;
}
