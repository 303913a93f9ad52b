#include "engine/application_context.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/output_stream.h"
#include "base/text_util.h"
#include "base/tick_count.h"
#include "engine/tag_grammar.h"

namespace {

// The order in which the values are listed; only registered ones are.
constexpr const char* kApplicationValueOrder =
    "XMLDATA VERSION DATE TIME RANDOM LASTRANDOM LASTAUTONUMBER LAST_VNTX_ERROR LASTORDERNUMBER "
    "DELETETABLE DELETE REMOVELINEITEM CLEARLINEITEMS PURCHASE VALIDCARD OFSENCRYPT OFSDECRYPT "
    "LISTALLCONTEXTS LISTALLTAGS INCLUDE PROTECT FLUSHDATABASES FLUSHCACHE CLOSEDATABASE "
    "COMMITDATABASE AUTHENTICATE LOOKUP VNTX_ISP_SETTING ELAPSEDTIME FREEMEMORY PLATFORM "
    "APPLICATIONTYPE SANDBOXID PREFSDB DELETEFILE DELETEFOLDER CREATEFOLDER COPYFILE MOVEFILE "
    "RENAMEFILE COPYFOLDER CALCFILECRC32 FILECOMPARE FINDSTRING WSDLDOCUMENTATION SQLRELEASE "
    "SQLDISCONNECT DELETEFIELDS WEBSERVER";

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
  const char* p = kApplicationValueOrder;
  while (*p) {
    const char* end = std::strchr(p, ' ');
    std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    std::string name(p, length);
    if (FindValue(name.c_str())) {
      StreamWrite(output, name);
      StreamPut(output, ' ');
    }
    p += end ? length + 1 : length;
  }
}

CApplicationContext::CApplicationContext(CContext* parent, RequestData* pageRequest)
    : CContext(parent, "APPLICATION"),
      creationTicks_(TickCount()),
      lastRandomInt_(0),
      lastRandomReal_(0),
      randomWasReal_(false) {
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

void CApplicationContext::SetLastRandom(std::int64_t integer, double real, bool wasReal) {
  lastRandomInt_ = integer;
  lastRandomReal_ = real;
  randomWasReal_ = wasReal;
}

void CApplicationContext::WriteLastRandom(COutputStream* output) const {
  if (!randomWasReal_) {
    StreamWriteInt(output, lastRandomInt_);
    return;
  }
  char number[32];
  std::snprintf(number, sizeof number, "%g", lastRandomReal_);
  StreamWrite(output, number);
}
