// Moving a site's state between its working folder and a shared state store
// (vantix --export-state / --import-state). Run while no engine serves the
// site: the copy takes no locks.
#pragma once

#include <string>
#include <vector>

class StateStore;

// What counts as state in a working folder: tables (a database extension or
// ".hdr") anywhere, and every file inside a state folder (carts, orders,
// globals, the mail queue and its completed and problem folders, completed
// and problem orders) at any depth, so a sandbox's own folders count too.
// The host's own files (IsHostFileName) and leftovers of interrupted writes
// never do.
struct StateFileRule {
  std::vector<std::string> extensions;  // lower case, with the dot
  std::vector<std::string> folders;     // folder names, without slashes
  bool Matches(const std::string& path) const;
};

// The rule from the preferences file of the current folder (its values where
// it has rows, else the built-in defaults); `*conninfo` receives its
// StateStore value.
StateFileRule ReadStateFileRule(std::string* conninfo);

// Copies every state file of the current folder into `store` (export) or
// every file of `store` into the current folder (import), unchanged. Writes
// one line per failure to `errors`; returns the number of files copied, or
// -1 when anything failed.
int ExportState(StateStore& store, const StateFileRule& rule, std::string* errors);
int ImportState(StateStore& store, std::string* errors);
