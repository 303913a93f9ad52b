/*
 * Maps a value of one WsdlTextKind to its display text. WsdlText picks the kind's constant table,
 * and Lookup scans that table for the entry with the value. Every text is a string literal with
 * static lifetime. A value missing from its table gives the empty string, never null.
 */
#include "xml/wsdl_texts.h"

#include <cstddef>

namespace {

struct ValueText {
  int value;
  const char* text;
};

// Taking the array by reference keeps its length N, so one template serves tables of any size. The
// scan is linear and stops at the first match, so if a value were repeated only its earlier text
// could be returned.
template <std::size_t N>
const char* Lookup(const ValueText (&table)[N], int value) {
  for (const ValueText& entry : table) {
    if (entry.value == value) return entry.text;
  }
  // Returning "" rather than null means the result can always be used directly as a C string.
  return "";
}

const ValueText kModelTypes[] = {{0, "Empty"},           {1, "Any"},      {2, "Mixed_Simple"},
                                 {3, "Mixed_Complex"},   {4, "Children"}, {5, "Simple"},
                                 {6, "ModelTypes_Count"}};
const ValueText kDatatypes[] = {
    {0, "String"},     {1, "AnyURI"},    {2, "QName"},         {3, "Name"},
    {4, "NCName"},     {5, "Boolean"},   {6, "Float"},         {7, "Double"},
    {8, "Decimal"},    {9, "HexBinary"}, {10, "Base64Binary"}, {11, "Duration"},
    {12, "DateTime"},  {13, "Date"},     {14, "Time"},         {15, "MonthDay"},
    {16, "YearMonth"}, {17, "Year"},     {18, "Month"},        {19, "Day"},
    {20, "ID"},        {21, "IDREF"},    {22, "ENTITY"},       {23, "NOTATION"},
    {24, "List"},      {25, "Union"},    {26, "AnySimpleType"}};
// The values here are not contiguous, since 5 to 7 have no entry. For example,
// WsdlText(kAttributeUse, 6) scans all six entries, finds no match and returns "".
const ValueText kAttributeUses[] = {{0, "OPTIONAL, default value supplied"},
                                    {1, "OPTIONAL, fixed value"},
                                    {2, "REQUIRED"},
                                    {3, "REQUIRED, fixed value"},
                                    {4, "OPTIONAL"},
                                    {8, "PROHIBITED"}};
const ValueText kMessageTypes[] = {{0, "INPUT"}, {1, "OUTPUT"}, {2, "FAULT"}};
const ValueText kProcessContents[] = {{0, "lax"}, {1, "skip"}, {2, "strict"}};
const ValueText kCompositors[] = {
    {0, "ALL"}, {1, "SEQUENCE"}, {2, "CHOICE"}, {3, "ELEMENT_DECL"}, {4, "ANY"}};
const ValueText kProtocols[] = {{0, "SOAP"}, {1, "HTTP"}};
const ValueText kMimeFormats[] = {
    {0, "CONTENT"}, {1, "XML"}, {2, "SOAPBODY"}, {3, "MULTIPARTRELATED"}};
const ValueText kSoapStyles[] = {{0, "RPC"}, {1, "DOCUMENT"}};
const ValueText kSoapUses[] = {{0, "LITERAL"}, {1, "ENCODED"}};
const ValueText kOperationTypes[] = {
    {0, "ONE_WAY"}, {1, "REQUEST_RESPONSE"}, {2, "SOLICIT_RESPONSE"}, {3, "NOTIFICATION"}};

}  // namespace

// Each enumerator has its own case, so adding a kind also needs a new table and a new case here;
// until then the new kind falls through to "".
const char* WsdlText(WsdlTextKind kind, int value) {
  switch (kind) {
    case WsdlTextKind::kModelType:
      return Lookup(kModelTypes, value);
    case WsdlTextKind::kDatatype:
      return Lookup(kDatatypes, value);
    case WsdlTextKind::kAttributeUse:
      return Lookup(kAttributeUses, value);
    case WsdlTextKind::kMessageType:
      return Lookup(kMessageTypes, value);
    case WsdlTextKind::kProcessContents:
      return Lookup(kProcessContents, value);
    case WsdlTextKind::kCompositor:
      return Lookup(kCompositors, value);
    case WsdlTextKind::kProtocol:
      return Lookup(kProtocols, value);
    case WsdlTextKind::kMimeFormat:
      return Lookup(kMimeFormats, value);
    case WsdlTextKind::kSoapStyle:
      return Lookup(kSoapStyles, value);
    case WsdlTextKind::kSoapUse:
      return Lookup(kSoapUses, value);
    case WsdlTextKind::kOperationType:
      return Lookup(kOperationTypes, value);
  }
  // Reached only for a kind that matches no enumerator, such as an integer cast to WsdlTextKind,
  // since every case above returns.
  return "";
}
