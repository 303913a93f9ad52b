// In-memory tables made by the TABLE tag, kept per scope (see object_scope.h)
// and ended with it. Other tags that take a table by name (a search's
// "table", the conversion tags) find one with FindMemoryTable. A table
// belongs to the page's thread: use it only while the page runs, under no lock.
#pragma once

#include <memory>
#include <string>

#include "engine/bsearch_list.h"
#include "engine/page_stores.h"

class CContext;
class Table;

// The table named `name` (ignoring case) in the nearest scope at or above
// `from` that has one, or null. The table is owned by its scope; do not keep
// the pointer past the tag that asked.
Table* FindMemoryTable(CContext* from, const char* name);
// Removes and destroys the table FindMemoryTable would give; false when there
// is none.
bool RemoveMemoryTable(CContext* from, const char* name);

// A scope's tables, sorted by name.
class MemoryTableStore : public PageStore {
 public:
  Table* Find(const char* name) const;
  // Adds `table` under `name`, deleting a table of that name first.
  void Replace(const char* name, std::unique_ptr<Table> table);
  // Deletes the table named `name`; false when there is none.
  bool Remove(const char* name) { return tables_.Remove(name); }

 private:
  struct Node {
    std::string name;                     // as given to TABLE
    std::unique_ptr<Table> table;  // owned
    const std::string& Key() const { return name; }
  };
  bsearchList<Node, std::string> tables_;  // by name, ignoring case
};
