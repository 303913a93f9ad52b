// Text variables: VarValue (a name and an owned value text, never null) and
// the store a scope, the application or the root context keeps them in.
// Names are unique ignoring case; the store lists them in descending order of
// their upper-cased names. A store belongs to one page's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/bsearch_list.h"

class VarValue {
 public:
  // A null value is stored as the empty text.
  VarValue(const char* name, const char* value);
  VarValue(const VarValue&) = delete;
  VarValue& operator=(const VarValue&) = delete;

  const std::string& Key() const { return name_; }
  const char* Name() const { return name_.c_str(); }
  const char* Value() const { return value_.c_str(); }
  void SetValue(const char* value);

 private:
  std::string name_;   // as first stored
  std::string value_;  // owned copy
};

class TextVarStore : public bsearchList<VarValue, std::string> {
 public:
  TextVarStore() = default;

  // Replaces the value of an existing variable (keeping its name's spelling)
  // or inserts a new one. A null value is stored as the empty text.
  void Set(const char* name, const char* value);
  // The value, or null when there is none (or `name` is null).
  const char* Get(const char* name) const;
  // The same for a name the caller has already upper-cased and hashed (FoldedHash).
  const char* GetFolded(std::string_view upperName, std::uint64_t hash) const;
  // A new store holding copies of all variables; the caller owns it.
  TextVarStore* Copy() const;
};
