// What the database tag families share: opening a file table named in a
// template (with the rule that guards the order-file table), the page's
// memory tables (engine/memory_tables.h), reading a tag body as name/value
// pairs, autonumbers, and the forms that need the SQL library.
//
// The SQL forms are installed as a hook at start-up by the family that owns
// them; until then they answer that SQL is not supported. The hook is set
// before the first request and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "db/db_cache.h"
#include "engine/memory_tables.h"

class CContext;
class OutputStream;
class CgiParameters;
class CHTMLFormContext;
class Table;

// Opens the file table `name` as written in the running template, locked for
// `type`, into `locker`. A name or path holding "VNTX_OFS.db" (any case) is
// opened only for an administrator: "[protect admin]" must pass, and an
// installation without a group checker refuses. On failure returns null with
// the opener's message in `*message`.
FileTable* OpenTagDatabase(CContext* tag, CContext* caller, DBLocker& locker,
                                        const char* name, RwLock::LockType type,
                                        std::string* message);
// The same for a path that needs no resolution (the engine's own names and
// sandbox access still apply).
FileTable* OpenTagDatabaseByPath(CContext* tag, CContext* caller, DBLocker& locker,
                                              const char* path, RwLock::LockType type,
                                              std::string* message);

// Interprets the body at `text` into a buffer with `self` as caller, and
// fills `form` with the result read as name/value pairs in `self`'s syntax.
// Returns the position after `self`'s closing tag.
const char* ReadBodyForm(CContext* self, const char* text, CHTMLFormContext& form);

// The largest value of `field` over every record plus 1 (1 when none is
// above 0); 0 when the table has no such field. Needs the write lock.
int64_t NextAutonumber(Table& table, const char* field);
// Stores the page's last autonumber ([lastautonumber]).
void SetLastAutonumber(CContext* from, int64_t number);

// Appends one record whose values are the `form` parameters named like the
// fields (empty when missing); memory tables in memory, file tables through
// their file. Returns 0 or -1.
int AppendFormRecord(Table& table, const CHTMLFormContext& form);

// The answer of the SQL forms while no SQL library is loaded.
void WriteSqlNotSupported(OutputStream* output);

// "startAt" (at least 1) and "max" (0 for all) of a parameter set.
int64_t ReadStartAt(const CgiParameters& params);
int64_t ReadMax(const CgiParameters& params);
