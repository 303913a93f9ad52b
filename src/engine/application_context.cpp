#include "engine/application_context.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "base/tick_count.h"
#include "engine/tag_grammar.h"

namespace {

std::vector<ApplicationValueEntry>& ApplicationValues() {
  static std::vector<ApplicationValueEntry> values;
  return values;
}

// The entry whose whole name equals the word at `text`, ignoring case.
const ApplicationValueEntry* FindValue(const char* text) {
  char word[kValueWordMax + 1];
  if (ReadWord(text, word, kValueWordMax) == 0) return nullptr;
  for (const ApplicationValueEntry& e : ApplicationValues()) {
    if (TextCompare(word, e.name) == 0) return &e;
  }
  return nullptr;
}

}  // namespace

void ApplicationValueFamily::Register(const ApplicationValueEntry& entry) {
  ApplicationValues().push_back(entry);
}

void WriteApplicationValueNames(COutputStream* output) {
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

const char* CApplicationContext::ResolveName(const char* text, COutputStream* output,
                                             CContext* caller) {
  if (const char* next = ResolveStoredValue(this, stores_, text, output, caller)) return next;
  const ApplicationValueEntry* value = FindValue(text);
  if (!value) return nullptr;
  return value->handler(*this, text + std::strlen(value->name), output, caller);
}

void CApplicationContext::WriteKeywords(COutputStream* output) {
  WriteApplicationValueNames(output);
  WriteStoredKeywords(stores_, output);
}
