// File names written in templates: resolution against a template path and
// the path clean-up. The first line is the base template path, the rest the
// name.
#include <string>

#include "base/file_names.h"
#include "base/path_cleanup.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string base, rest;
  SplitFirstLine(data, size, &base, &rest);
  std::string name = rest.substr(0, rest.find('\0'));

  std::string cleaned = name;
  CleanUpPath(cleaned);
  if (cleaned.size() > name.size()) __builtin_trap();
  if (cleaned.find("//") != std::string::npos) __builtin_trap();
  if (cleaned.find_first_of("\"\\") != std::string::npos) __builtin_trap();
  std::string again = cleaned;
  CleanUpPath(again);
  Sink(again.size());

  std::string path = ResolveFileName(base.c_str(), name.c_str(), "/docs");
  MapEngineTemplateName(path);
  Sink(path.size());
  return 0;
}
