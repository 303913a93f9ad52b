// Loads arbitrary bytes as a table file (tab or merge format), optionally
// with a companion header file, and checks that a loaded table is consistent
// and survives a commit and reload with the same values.
//
// Input layout: the bytes before the first 0xFF byte, when there is one, are
// the ".hdr" file; the rest is the table file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "db/table.h"

namespace {

// The working folder, memory-backed (every commit syncs its files) and
// removed when the process ends.
const std::string& Folder() {
  static struct Folder {
    std::string path;
    Folder() {
      char tmpl[] = "/dev/shm/vantix-table-fuzz-XXXXXX";
      if (!::mkdtemp(tmpl)) std::abort();
      path = tmpl;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

using Values = std::vector<std::string>;

// Every value, field names first, as a commit would write it.
Values Snapshot(const Table& t) {
  Values all;
  for (int64_t r = -1; r < t.NumRecords(); ++r) {
    for (int f = 0; f < t.NumFields(); ++f) {
      const char* v = r < 0 ? t.NameOfField(f) : t.GetCell(r, f);
      if (!v) std::abort();
      std::string copy = v;
      Table::Sanitize(copy.data());
      all.emplace_back(copy.c_str());
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string db = Folder() + "/t.db", hdr = Folder() + "/t.hdr";
  const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
  ::unlink(hdr.c_str());
  if (split) {
    WriteFile(hdr, data, static_cast<size_t>(split - data));
    size -= static_cast<size_t>(split - data) + 1;
    data = split + 1;
  }
  WriteFile(db, data, size);
  FileTable t;
  int rc = t.Load(db.c_str());
  if (rc != kDBOk) {
    if (!DBResultMessage(rc) || t.NumFields() != 0) std::abort();
    return 0;
  }
  if (t.NumFields() < 1 || t.NumRecords() < 0) std::abort();
  Values before = Snapshot(t);
  // A one-field table whose first value starts with a quote reads back as
  // the merge format.
  const char* first = t.GetCell(0, 0);
  bool roundTrip =
      !(t.NumFields() == 1 && first && first[0] == '"') && !(split && t.IsMergeFormat());
  t.SetCell(0, 0, t.GetCell(0, 0));
  if (t.Commit() != kDBOk) std::abort();
  t.Unload(Table::kUnloadDiscard);
  if (roundTrip) {
    if (t.Load(db.c_str()) != kDBOk || Snapshot(t) != before) std::abort();
    t.Unload(Table::kUnloadDiscard);
  }
  return 0;
}
