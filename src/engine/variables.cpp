/*
 * Implements VarValue and TextVarStore over bsearchList's lookups; a null value is stored as empty
 * text, and a null name is ignored by Set and Get.
 */
#include "engine/variables.h"

VarValue::VarValue(const char* name, const char* value) : name_(name ? name : "") {
  SetValue(value);
}

void VarValue::SetValue(const char* value) { value_.assign(value ? value : ""); }

void TextVarStore::Set(const char* name, const char* value) {
  if (!name) return;
  bool made = false;
  // The factory runs only for a missing name; `made` keeps a new variable from being assigned
  // twice, and an existing one keeps its first spelling.
  VarValue* v = FindOrInsert(name, [&] {
    made = true;
    return new VarValue(name, value);
  });
  if (!made) v->SetValue(value);
}

const char* TextVarStore::Get(const char* name) const {
  if (!name) return nullptr;
  const VarValue* v = Find(name);
  return v ? v->Value() : nullptr;
}

// Skips upper-casing and hashing, which the caller has already done.
const char* TextVarStore::GetFolded(std::string_view upperName, std::uint64_t hash) const {
  const VarValue* v = FindFolded(upperName, hash);
  return v ? v->Value() : nullptr;
}

TextVarStore* TextVarStore::Copy() const {
  TextVarStore* copy = new TextVarStore;
  // Already sorted and unique: each insertion lands at the end.
  for (int i = 0; i < Count(); ++i) copy->Insert(new VarValue(At(i)->Name(), At(i)->Value()));
  return copy;
}
