#include "engine/memory_tables.h"

#include "db/table.h"
#include "engine/context.h"
#include "engine/object_scope.h"

CKRMDatabase* CMemoryTableStore::Find(const char* name) const {
  Node* node = tables_.Find(name);
  return node ? node->table.get() : nullptr;
}

void CMemoryTableStore::Replace(const char* name, std::unique_ptr<CKRMDatabase> table) {
  tables_.Remove(name);
  tables_.Insert(new Node{name, std::move(table)});
}

CKRMDatabase* FindMemoryTable(CContext* from, const char* name) {
  if (!name || !*name) return nullptr;
  for (CContext* c = NextObjectScope(from); c; c = NextObjectScope(c->parent)) {
    const CMemoryTableStore* store = c->Stores()->Find<CMemoryTableStore>();
    if (CKRMDatabase* table = store ? store->Find(name) : nullptr) return table;
  }
  return nullptr;
}

bool RemoveMemoryTable(CContext* from, const char* name) {
  if (!name || !*name) return false;
  for (CContext* c = NextObjectScope(from); c; c = NextObjectScope(c->parent)) {
    CMemoryTableStore* store = c->Stores()->Find<CMemoryTableStore>();
    if (store && store->Remove(name)) return true;
  }
  return false;
}
