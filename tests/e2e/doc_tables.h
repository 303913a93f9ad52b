// The generated parts of the user documentation: the table of preferences in
// doc/preferences.md (from the settings table's keys and defaults) and the
// table of errors in doc/errors.md (from data/ErrorMessages.db). Each table
// stands between the comments "<!-- generated:NAME begin -->" and
// "<!-- generated:NAME end -->"; its last column is written by hand and kept
// when the table is made again (a new row gets an empty one).
#pragma once

#include <string>

// The page `page` with the table NAME ("preferences" or "errors") made
// again; empty with *error set when the page has no markers for it.
std::string WithPreferencesTable(const std::string& page, std::string* error);
std::string WithErrorsTable(const std::string& page, const std::string& errorMessagesDb,
                            std::string* error);

// The keys of the rows of the generated table NAME whose note is empty,
// separated by ", ".
std::string RowsWithoutNotes(const std::string& page, const std::string& name);
