// TABLE: an in-memory table built from its body (records in the tab format)
// under the field names of FIELDS, kept in a scope; other tags find it by name
// through FindMemoryTable (engine/memory_tables.h).

#include <memory>
#include <string>

#include "base/output_stream.h"
#include "base/result_codes.h"
#include "db/table.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/memory_tables.h"
#include "engine/object_scope.h"
#include "engine/tag_registry.h"
#include "tags/shared/skip_content.h"

namespace {

class CTableContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* tableName = Param("NAME");
    const char* fields = Param("FIELDS");
    if (!output || !tableName || !*tableName || !fields) return SkipContent(this, text, caller);
    OutputStream content(4096);
    const char* next = Interpret(this, text, &content, caller);
    CContext* scope = ChooseObjectScope(this, Param("SCOPE"));
    if (!scope) return next;

    std::string table(fields);
    for (char& c : table) {
      if (c == ',') c = '\t';
    }
    // Records glued to the field names would lose the first one.
    const char* body = content.GetText();
    if (*body != '\n' && *body != '\r') table.push_back('\n');
    table.append(body, content.GetSize());

    auto made = std::make_unique<FileTable>();
    made->InitNamed(tableName);
    int rc = made->LoadFromText(table.c_str());
    if (rc != kDBOk) {
      ReportError(this, output, kErrTableNotBuilt, tableName, DBResultMessage(rc));
      return next;
    }
    scope->Stores()->Get<MemoryTableStore>()->Replace(tableName, std::move(made));
    return next;
  }
};

const TagEntry kTableTags[] = {
    {"TABLE", MakeTag<CTableContext>},
};
const TagFamily kTableFamily(kTableTags);

}  // namespace
