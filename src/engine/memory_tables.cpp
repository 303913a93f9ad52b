/*
 * Keeps each scope's in-memory tables in a name-sorted list, and finds or removes one by walking
 * scope contexts outwards from a starting context, so the nearest scope holding the name wins.
 */
#include "engine/memory_tables.h"

#include "db/table.h"
#include "engine/context.h"
#include "engine/object_scope.h"

Table* MemoryTableStore::Find(const char* name) const {
  Node* node = tables_.Find(name);
  return node ? node->table.get() : nullptr;
}

// Removing first keeps one node per name, so a later Find cannot reach a replaced table.
void MemoryTableStore::Replace(const char* name, std::unique_ptr<Table> table) {
  tables_.Remove(name);
  tables_.Insert(new Node{name, std::move(table)});
}

Table* FindMemoryTable(CContext* from, const char* name) {
  if (!name || !*name) return nullptr;
  for (CContext* c = NextObjectScope(from); c; c = NextObjectScope(c->parent)) {
    const MemoryTableStore* store = c->Stores()->Find<MemoryTableStore>();
    if (Table* table = store ? store->Find(name) : nullptr) return table;
  }
  return nullptr;
}

bool RemoveMemoryTable(CContext* from, const char* name) {
  if (!name || !*name) return false;
  for (CContext* c = NextObjectScope(from); c; c = NextObjectScope(c->parent)) {
    MemoryTableStore* store = c->Stores()->Find<MemoryTableStore>();
    if (store && store->Remove(name)) return true;
  }
  return false;
}
