#include "engine/variables.h"

CVarValue::CVarValue(const char* name, const char* value) : name_(name ? name : "") {
  SetValue(value);
}

void CVarValue::SetValue(const char* value) { value_.assign(value ? value : ""); }

void CTextVarStore::Set(const char* name, const char* value) {
  if (!name) return;
  bool made = false;
  CVarValue* v = FindOrInsert(name, [&] {
    made = true;
    return new CVarValue(name, value);
  });
  if (!made) v->SetValue(value);
}

const char* CTextVarStore::Get(const char* name) const {
  if (!name) return nullptr;
  const CVarValue* v = Find(name);
  return v ? v->Value() : nullptr;
}

const char* CTextVarStore::GetFolded(std::string_view upperName, std::uint64_t hash) const {
  const CVarValue* v = FindFolded(upperName, hash);
  return v ? v->Value() : nullptr;
}

CTextVarStore* CTextVarStore::Copy() const {
  CTextVarStore* copy = new CTextVarStore;
  // Already sorted and unique: each insertion lands at the end.
  for (int i = 0; i < Count(); ++i) copy->Insert(new CVarValue(At(i)->Name(), At(i)->Value()));
  return copy;
}
