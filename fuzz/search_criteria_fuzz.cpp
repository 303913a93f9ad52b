// Any parameter list as search criteria over a small fixed table: building
// the criteria, evaluating, grouping, sorting and the search string must not
// crash or hang, and every found item must name a record of the table once.
#include <cstdint>
#include <string>
#include <vector>

#include "db/search.h"
#include "db/table.h"
#include "base/cgi_parameters.h"
#include "fuzz_input.h"

namespace {

const char kTable[] =
    "NAME\tAGE\tBORN\tAT\tNOTES\r"
    "Smith\t25\t01/15/1980\t08:30\tred apple\r"
    "smith\t-40\t3/2/75\t14:00\tblue sky\r"
    "Jones\t18.5\t12/31/1990\t9\tred blue\r"
    "\t1e308\t\t23:59:59 PM\tblue-red car\r"
    "Smithson\tnan\t07/04/1976\t\t\x0b\x1d\xe9t\xe9\r"
    "Brown\t30\t2000\t12:00\tapple pie\r";

const Table& SearchedTable() {
  static FileTable* table = [] {
    auto* t = new FileTable;
    t->InitNamed("fuzz");
    if (t->LoadFromText(kTable) != 0) __builtin_trap();
    return t;
  }();
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = InputText(data, size);
  CgiParameters params;
  params.Parse(text.c_str(), false);
  unsigned seed = 0;
  RecordList found = Search(SearchedTable(), params, &seed);
  std::vector<char> seen(static_cast<size_t>(SearchedTable().NumRecords()), 0);
  for (const FoundItem& item : found) {
    if (item.record < 0 || item.record >= SearchedTable().NumRecords()) __builtin_trap();
    if (seen[static_cast<size_t>(item.record)]++) __builtin_trap();
    if (item.score <= 0 || item.groupCount < 0) __builtin_trap();
  }
  Sink(SearchString(params).size() + found.size());
  return 0;
}
