// What the database tag families share: opening a file table named in a
// template (with the rule that guards the order-file table), finding the
// page's memory tables, reading a tag body as name/value pairs, autonumbers,
// and the forms that need the SQL library.
//
// Memory tables and the SQL forms are installed as hooks at start-up by the
// families that own them; until then memory tables are never found and the
// SQL forms answer that SQL is not supported. The hooks are set before the
// first request and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "db/db_cache.h"

class CContext;
class COutputStream;
class CCGIParameters;
class CHTMLFormContext;
class CKRMDatabase;

// Finds the memory table `name` for a tag running at `from` (the nearest
// "SCOPE" or "APPLICATION" context holding one, going outward); null when
// there is none.
using MemoryTableFinder = CKRMDatabase* (*)(CContext* from, const char* name);
// Removes and destroys that table; false when there is none.
using MemoryTableRemover = bool (*)(CContext* from, const char* name);
void InstallMemoryTables(MemoryTableFinder finder, MemoryTableRemover remover);
CKRMDatabase* FindMemoryTable(CContext* from, const char* name);
bool RemoveMemoryTable(CContext* from, const char* name);

// Opens the file table `name` as written in the running template, locked for
// `type`, into `locker`. A name or path holding "VNTX_OFS.db" (any case) is
// opened only for an administrator: "[protect admin]" must pass, and an
// installation without a group checker refuses. On failure returns null with
// the opener's message in `*message`.
CKRMRelationalDatabase* OpenTagDatabase(CContext* tag, CContext* caller, DBLocker& locker,
                                        const char* name, mrsw::LockType type,
                                        std::string* message);
// The same for a path that needs no resolution (sandbox access still applies).
CKRMRelationalDatabase* OpenTagDatabaseByPath(CContext* tag, CContext* caller, DBLocker& locker,
                                              const char* path, mrsw::LockType type,
                                              std::string* message);

// Interprets the body at `text` into a buffer with `self` as caller, and
// fills `form` with the result read as name/value pairs in `self`'s syntax.
// Returns the position after `self`'s closing tag.
const char* ReadBodyForm(CContext* self, const char* text, CHTMLFormContext& form);

// The largest value of `field` over every record plus 1 (1 when none is
// above 0); 0 when the table has no such field. Needs the write lock.
int64_t NextAutonumber(CKRMDatabase& table, const char* field);
// Stores the page's last autonumber ([lastautonumber]).
void SetLastAutonumber(CContext* from, int64_t number);

// Appends one record whose values are the `form` parameters named like the
// fields (empty when missing); memory tables in memory, file tables through
// their file. Returns 0 or -1.
int AppendFormRecord(CKRMDatabase& table, const CHTMLFormContext& form);

// The answer of the SQL forms while no SQL library is loaded.
void WriteSqlNotSupported(COutputStream* output);

// "startAt" (at least 1) and "max" (0 for all) of a parameter set.
int64_t ReadStartAt(const CCGIParameters& params);
int64_t ReadMax(const CCGIParameters& params);
