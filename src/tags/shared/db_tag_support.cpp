/*
 * Helpers the database tags share: opening a file table with a guard on the order-file table,
 * reading a tag body into a form, autonumbers, appending a form's values as a record, and the
 * paging parameters. Both openers put the opener's error text in `*message` on failure and then
 * pass the result through Guarded. Guarded lets an unguarded table through at once and runs
 * "[protect admin]" only when the name or path holds the guarded table name. A refused table is
 * handed back to the locker before null is returned, so callers see one failure path either way.
 */
#include "tags/shared/db_tag_support.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/text_util.h"
#include "engine/application_context.h"
#include "engine/context.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/template_cache.h"
#include "tags/shared/autonumber_store.h"

namespace {

constexpr const char* kProtectAdmin = "[protect admin]";
constexpr const char* kGuardedTable = "VNTX_OFS.DB";
constexpr std::size_t kBodyCapacity = 256;

// Runs "[protect admin]" with its output discarded: a client that is no
// administrator gets the request for credentials instead of the page.
bool AdministratorPasses(CContext* tag, CContext* caller) {
  // Without a group checker no administrator can be confirmed, so the guarded table is refused.
  if (!HasGroupChecker()) return false;
  OutputStream scratch(kBodyCapacity);
  // Without a caller the tag itself serves as the caller.
  Interpret(tag, kProtectAdmin, &scratch, caller ? caller : tag);
  // Copied through unanswered, the check did not run.
  return !TextFind(scratch.GetText(), kProtectAdmin);
}

FileTable* Guarded(CContext* tag, CContext* caller, DBLocker& locker,
                                FileTable* table, const char* name,
                                std::string* message) {
  if (!table) return nullptr;
  // Either the name as written or the table's own path can match, so a name that leads to the
  // guarded file by another route is still caught.
  if (!TextFind(name, kGuardedTable) && !TextFind(table->GetPath(), kGuardedTable)) return table;
  if (AdministratorPasses(tag, caller)) return table;
  // The table was opened into `locker`, so it is returned there before the refusal.
  locker.ReturnItem();
  *message = "only an administrator may open this table";
  return nullptr;
}

}  // namespace

FileTable* OpenTagDatabase(CContext* tag, CContext* caller, DBLocker& locker,
                                        const char* name, RwLock::LockType type,
                                        std::string* message) {
  OutputStream error(kBodyCapacity);
  FileTable* table = OpenDatabaseForTemplate(locker, name, type, &error);
  // A failed open still goes through Guarded, which returns null for a null table without touching
  // the message.
  if (!table) *message = error.GetText();
  return Guarded(tag, caller, locker, table, name, message);
}

FileTable* OpenTagDatabaseByPath(CContext* tag, CContext* caller, DBLocker& locker,
                                              const char* path, RwLock::LockType type,
                                              std::string* message) {
  // The sandbox check comes first, so a refused path is never opened and needs no guard.
  if (!CheckFileAccess(path, false, false)) {
    *message = "access refused";
    return nullptr;
  }
  OutputStream error(kBodyCapacity);
  FileTable* table = OpenDatabaseAtPath(locker, path, type, &error, false);
  if (!table) *message = error.GetText();
  return Guarded(tag, caller, locker, table, path, message);
}

const char* ReadBodyForm(CContext* self, const char* text, CHTMLFormContext& form) {
  OutputStream body(kBodyCapacity);
  const char* after = Interpret(self, text, &body, self);
  form.SetParams(body.GetText(), self->syntax.attributeParams);
  return after;
}

int64_t NextAutonumber(Table& table, const char* field) {
  // A null or empty field name counts as an unknown field and yields 0.
  int index = field && *field ? table.FieldIndex(field) : -1;
  if (index < 0) return 0;
  int64_t largest = table.LargestInteger(index);
  // At the largest 64-bit value the number is not increased, so it cannot overflow; a largest
  // value of 41 gives 42.
  return largest < INT64_MAX ? largest + 1 : largest;
}

void SetLastAutonumber(CContext* from, int64_t number) {
  // Without an APPLICATION context, or when that context is not an application context, the number
  // is dropped.
  if (auto* app = dynamic_cast<CApplicationContext*>(FindContextNamed(from, "APPLICATION"))) {
    app->Stores()->Get<AutonumberStore>()->last = number;
  }
}

int AppendFormRecord(Table& table, const CHTMLFormContext& form) {
  std::vector<const char*> values(static_cast<std::size_t>(table.NumFields()));
  for (int f = 0; f < table.NumFields(); ++f) {
    const char* v = form.Params()->Find(table.NameOfField(f));
    values[static_cast<std::size_t>(f)] = v ? v : "";
  }
  if (table.IsMemoryTable()) return table.AppendRecordInMemory(values.data());
  return table.AppendRecord(values.data());
}

void WriteSqlNotSupported(OutputStream* output) {
  StreamWrite(output, "Error: SQL not supported");
}

int64_t ReadStartAt(const CgiParameters& params) {
  // A "startAt" of "0" or "-4" gives 1; "25" gives 25.
  return std::max<int64_t>(1, LeadingInt(params.Find("startAt")));
}

int64_t ReadMax(const CgiParameters& params) {
  // A negative "max" such as "-3" becomes 0, which means all.
  return std::max<int64_t>(0, LeadingInt(params.Find("max")));
}
