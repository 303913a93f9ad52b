// CONVERTCHARS and CONVERTWORDS, and the loading of the standard byte table
// "StandardConversions.db" that CONVERTCHARS uses by default.
#pragma once

class CContext;
class CKRMDatabase;

// Rebuilds the standard table from "StandardConversions.db" in the engine's
// working folder (the identity table when it cannot be opened) and publishes
// it whole; called whenever the preferences are read. Safe while other
// threads convert.
void ReloadStandardConversions();

// Finds the in-memory table `name` visible from `from` (the scopes up to the
// request's root), or null. Until a finder is installed no in-memory table
// exists; the finder is installed once at start-up.
using MemoryTableFinder = const CKRMDatabase* (*)(CContext* from, const char* name);
void SetMemoryTableFinder(MemoryTableFinder finder);
