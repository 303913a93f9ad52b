/*
 * Keeps one table of application values for the whole process and lets CApplicationContext answer
 * names from it. ApplicationValueFamily fills the table at static start-up through Register, which
 * upper-cases each name and records its vector index in a hash map. FindValue then looks up a word
 * by its upper-cased form without scanning the table. ResolveName tries the page's stored
 * variables first and falls back to the table, passing the text after the name to the entry's
 * handler.
 */
#include "engine/application_context.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "base/tick_count.h"
#include "engine/name_lookup.h"

namespace {

// A function-local static, so the vector exists on first use even when a family registers from
// another file's static initialiser.
std::vector<ApplicationValueEntry>& ApplicationValues() {
  static std::vector<ApplicationValueEntry> values;
  return values;
}

// Hashes owned names and looked-up views alike, so a lookup copies nothing.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Upper-cased name -> index in ApplicationValues(); the first registered wins.
std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>& ValueIndex() {
  static std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index;
  return index;
}

// The entry whose whole name equals `word`, ignoring case.
const ApplicationValueEntry* FindValue(const NameLookup& word) {
  // An empty word matches no entry.
  if (word.length == 0) return nullptr;
  auto it = ValueIndex().find(word.Upper());
  return it == ValueIndex().end() ? nullptr : &ApplicationValues()[it->second];
}

}  // namespace

void ApplicationValueFamily::Register(const ApplicationValueEntry& entry) {
  std::string upper(entry.name);
  for (char& c : upper) c = UpperChar(c);
  // emplace keeps an existing key, so a second entry with the same name is still appended but
  // never found. The index is read before push_back, so it names the new element.
  ValueIndex().emplace(upper, ApplicationValues().size());
  ApplicationValues().push_back(entry);
}

void WriteApplicationValueNames(OutputStream* output) {
  // A copy is sorted so the stored order the index points into stays fixed. stable_sort keeps
  // registration order among equal ranks, such as all kUnrankedValue entries.
  std::vector<ApplicationValueEntry> listed = ApplicationValues();
  std::stable_sort(listed.begin(), listed.end(),
                   [](const ApplicationValueEntry& a, const ApplicationValueEntry& b) {
                     return a.rank < b.rank;
                   });
  for (const ApplicationValueEntry& e : listed) {
    StreamWrite(output, e.name);
    StreamPut(output, ' ');
  }
}

CApplicationContext::CApplicationContext(CContext* parent, RequestData* pageRequest)
    : CContext(parent, "APPLICATION"), creationTicks_(TickCount()) {
  request = pageRequest;
  SetXMLSyntax(false);
  BoundedCopy(instanceName, "global", kInstanceNameMax);
}

const char* CApplicationContext::ResolveName(const char* text, OutputStream* output,
                                             CContext* caller) {
  // A stored variable of the same name shadows a table value.
  if (const char* next = ResolveStoredValue(this, stores_, text, output, caller)) return next;
  NameAt word(text);
  const ApplicationValueEntry* value = FindValue(*word);
  if (!value) return nullptr;
  return value->handler(*this, text + word->length, output, caller);
}

void CApplicationContext::WriteKeywords(OutputStream* output) {
  WriteApplicationValueNames(output);
  WriteStoredKeywords(stores_, output);
}
