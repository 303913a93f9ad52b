// OrderHeader: the customer, payment and shipping fields of a cart or order,
// driven by one table of field descriptions (name, kind, capacity, file
// group, encryption) that the file reader and writer, the setters and the
// page names all use. A value type; callers serialise access.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "commerce/decimal.h"

enum class HeaderKind : unsigned char {
  Text,       // text cut to its capacity
  Int,        // integer ("%d")
  Rate,       // decimal written with at least 6 decimals ("%lf")
  Money,      // decimal written with at least PRECISION decimals
  Precision,  // integer, decimals of money amounts
  Flag,       // "T" or "F"
};

struct HeaderField {
  const char* name;
  HeaderKind kind;
  unsigned short capacity;  // text fields: characters kept
  unsigned char group;      // 1, 2 or 3: the file versions that hold it
  bool encrypted;           // stored encrypted when a key is active
};

// The header fields in file order.
inline constexpr std::size_t kHeaderFieldCount = 115;
// clang-format off
inline constexpr std::array<HeaderField, kHeaderFieldCount> kHeaderFields = {{
    // Group 1
    {"VERSION", HeaderKind::Text, 5, 1, false},
    {"DATE", HeaderKind::Text, 49, 1, false},
    {"TIME", HeaderKind::Text, 49, 1, false},
    {"EMAIL", HeaderKind::Text, 99, 1, false},
    {"PAYMETHOD", HeaderKind::Text, 19, 1, false},
    {"ACCOUNTNUM", HeaderKind::Text, 99, 1, true},
    {"EXPMONTH", HeaderKind::Int, 0, 1, false},
    {"EXPYEAR", HeaderKind::Int, 0, 1, false},
    {"NAME", HeaderKind::Text, 99, 1, false},
    {"COMPANY", HeaderKind::Text, 99, 1, false},
    {"ADDRESS1", HeaderKind::Text, 99, 1, false},
    {"ADDRESS2", HeaderKind::Text, 99, 1, false},
    {"CITY", HeaderKind::Text, 49, 1, false},
    {"STATE", HeaderKind::Text, 49, 1, false},
    {"ZIP", HeaderKind::Text, 19, 1, false},
    {"PHONE", HeaderKind::Text, 24, 1, false},
    {"TAXRATE", HeaderKind::Rate, 0, 1, false},
    {"SHIPVIA", HeaderKind::Text, 63, 1, false},
    {"SHIPCOST", HeaderKind::Money, 0, 1, false},
    {"HEADER1", HeaderKind::Text, 255, 1, false},
    {"HEADER2", HeaderKind::Text, 255, 1, false},
    {"HEADER3", HeaderKind::Text, 255, 1, false},
    {"HEADER4", HeaderKind::Text, 255, 1, false},
    {"HEADER5", HeaderKind::Text, 255, 1, false},
    {"COUNTRY", HeaderKind::Text, 49, 1, false},
    {"SHIPTOEMAIL", HeaderKind::Text, 99, 1, false},
    {"SHIPTONAME", HeaderKind::Text, 99, 1, false},
    {"SHIPTOCOMPANY", HeaderKind::Text, 99, 1, false},
    {"SHIPTOADDRESS1", HeaderKind::Text, 99, 1, false},
    {"SHIPTOADDRESS2", HeaderKind::Text, 99, 1, false},
    {"SHIPTOCITY", HeaderKind::Text, 99, 1, false},
    {"SHIPTOSTATE", HeaderKind::Text, 49, 1, false},
    {"SHIPTOZIP", HeaderKind::Text, 19, 1, false},
    {"SHIPTOCOUNTRY", HeaderKind::Text, 49, 1, false},
    {"SHIPTOPHONE", HeaderKind::Text, 24, 1, false},
    {"HEADER6", HeaderKind::Text, 255, 1, false},
    {"HEADER7", HeaderKind::Text, 255, 1, false},
    {"HEADER8", HeaderKind::Text, 255, 1, false},
    {"HEADER9", HeaderKind::Text, 255, 1, false},
    {"HEADER10", HeaderKind::Text, 255, 1, false},
    {"HEADER11", HeaderKind::Text, 255, 1, false},
    {"HEADER12", HeaderKind::Text, 255, 1, false},
    {"HEADER13", HeaderKind::Text, 255, 1, false},
    {"HEADER14", HeaderKind::Text, 255, 1, false},
    {"HEADER15", HeaderKind::Text, 255, 1, false},
    {"HEADER16", HeaderKind::Text, 255, 1, false},
    {"HEADER17", HeaderKind::Text, 255, 1, false},
    {"HEADER18", HeaderKind::Text, 255, 1, false},
    {"HEADER19", HeaderKind::Text, 255, 1, false},
    {"HEADER20", HeaderKind::Text, 255, 1, false},
    {"HEADER21", HeaderKind::Text, 255, 1, false},
    {"HEADER22", HeaderKind::Text, 255, 1, false},
    {"HEADER23", HeaderKind::Text, 255, 1, false},
    {"HEADER24", HeaderKind::Text, 255, 1, false},
    {"HEADER25", HeaderKind::Text, 255, 1, false},
    {"HEADER26", HeaderKind::Text, 255, 1, false},
    {"HEADER27", HeaderKind::Text, 255, 1, false},
    {"HEADER28", HeaderKind::Text, 255, 1, false},
    {"HEADER29", HeaderKind::Text, 255, 1, false},
    {"HEADER30", HeaderKind::Text, 255, 1, false},
    {"HEADER31", HeaderKind::Text, 255, 1, false},
    {"HEADER32", HeaderKind::Text, 255, 1, false},
    {"HEADER33", HeaderKind::Text, 255, 1, false},
    {"HEADER34", HeaderKind::Text, 255, 1, false},
    {"HEADER35", HeaderKind::Text, 255, 1, false},
    {"HEADER36", HeaderKind::Text, 255, 1, false},
    {"HEADER37", HeaderKind::Text, 255, 1, false},
    {"HEADER38", HeaderKind::Text, 255, 1, false},
    {"HEADER39", HeaderKind::Text, 255, 1, false},
    {"HEADER40", HeaderKind::Text, 255, 1, false},
    // Group 2
    {"NONTAXABLETOTAL", HeaderKind::Text, 20, 2, false},
    {"TAXABLETOTAL", HeaderKind::Text, 20, 2, false},
    {"TAXTOTAL", HeaderKind::Text, 20, 2, false},
    {"SHIPPINGTOTAL", HeaderKind::Text, 20, 2, false},
    {"CARTIPADDRESS", HeaderKind::Text, 15, 2, false},
    {"CARTUSERNAME", HeaderKind::Text, 63, 2, false},
    {"CARTPASSWORD", HeaderKind::Text, 63, 2, false},
    {"PRECISION", HeaderKind::Precision, 0, 2, false},
    {"TAXABLESHIPPING", HeaderKind::Flag, 0, 2, false},
    {"AUTHNUMBER", HeaderKind::Text, 63, 2, false},
    {"RESPONSETEXT", HeaderKind::Text, 149, 2, false},
    {"STATUS", HeaderKind::Text, 63, 2, false},
    {"BATCHNUMBER", HeaderKind::Text, 63, 2, false},
    {"REFERENCENUMBER", HeaderKind::Text, 63, 2, false},
    {"SEQUENCENUMBER", HeaderKind::Text, 63, 2, false},
    {"ITEMNUMBER", HeaderKind::Text, 63, 2, false},
    // Group 3
    {"BANKROUTINGNUMBER", HeaderKind::Text, 255, 3, true},
    {"BANKACCOUNTNUMBER", HeaderKind::Text, 255, 3, true},
    {"BANKACCOUNTTYPE", HeaderKind::Text, 31, 3, false},
    {"BANKNAME", HeaderKind::Text, 99, 3, false},
    {"BANKACCOUNTNAME", HeaderKind::Text, 99, 3, false},
    {"CCID", HeaderKind::Text, 99, 3, true},
    {"CURRENCYCODE", HeaderKind::Text, 15, 3, false},
    {"RECURRINGBILLINGCODE", HeaderKind::Text, 15, 3, false},
    {"FAX", HeaderKind::Text, 31, 3, false},
    {"SHIPTOFAX", HeaderKind::Text, 31, 3, false},
    {"CUSTOMERID", HeaderKind::Text, 31, 3, false},
    {"INVOICENUMBER", HeaderKind::Text, 63, 3, false},
    {"PONUMBER", HeaderKind::Text, 63, 3, false},
    {"DESCRIPTION", HeaderKind::Text, 255, 3, false},
    {"CUSTOMERTYPE", HeaderKind::Text, 15, 3, false},
    {"CUSTOMERTAXID", HeaderKind::Text, 149, 3, true},
    {"DRIVERSLICENSENUMBER", HeaderKind::Text, 149, 3, true},
    {"DRIVERSLICENSESTATE", HeaderKind::Text, 49, 3, false},
    {"DRIVERSLICENSEDOB", HeaderKind::Text, 15, 3, false},
    {"LASTNAME", HeaderKind::Text, 99, 3, false},
    {"SHIPTOLASTNAME", HeaderKind::Text, 99, 3, false},
    {"COMMENT", HeaderKind::Text, 255, 3, false},
    {"SAMEASSHIPPING", HeaderKind::Flag, 0, 3, false},
    {"AVS", HeaderKind::Text, 31, 3, false},
    {"MD5HASH", HeaderKind::Text, 127, 3, false},
    {"TAXEXEMPT", HeaderKind::Flag, 0, 3, false},
    {"RESELLERNUMBER", HeaderKind::Text, 511, 3, true},
    {"TRANSACTIONINDEX", HeaderKind::Text, 63, 3, false},
    {"RELATEDTRANSACTION", HeaderKind::Text, 63, 3, false},
}};
// clang-format on

// Index of the field `name` (case-insensitive, "INVOUCENUMBER" names
// INVOICENUMBER), or -1.
int HeaderFieldIndex(std::string_view name);

// Index of a field known to exist; checked when the program is compiled.
consteval int HeaderFieldId(std::string_view name) {
  for (std::size_t i = 0; i < kHeaderFieldCount; ++i) {
    if (std::string_view(kHeaderFields[i].name) == name) return static_cast<int>(i);
  }
  throw "unknown header field";
}

// Number of fields a file of `version` holds (70, 86 or 115).
std::size_t HeaderFieldsInVersion(std::string_view version);
// Whether files of `version` store the encrypted fields encrypted.
bool VersionEncryptsFields(std::string_view version);

// The version a new cart is written in.
inline constexpr const char* kCurrentOrderVersion = "6.2";

class OrderHeader {
 public:
  OrderHeader();

  // Sets a field from text as a template or form gives it: texts made
  // line-safe and cut to capacity, numbers read leniently, flags true when the
  // value begins with T or t. VERSION, DATE and TIME are not settable this way.
  // Returns false for unknown or read-only names.
  bool Set(std::string_view name, std::string_view value);
  // Stores a field's text as read from a file (already line-safe).
  void SetStored(int field, std::string_view value);

  // The stored text of a field: texts as stored; numbers and flags in their
  // canonical form ("12", "8.25", "T").
  const std::string& Text(int field) const { return values_[field]; }
  long long Int(int field) const;
  Decimal Dec(int field) const;
  bool Flag(int field) const { return values_[field] == "T"; }
  // PRECISION clamped to 0..Decimal::kMaxPrecision.
  int Precision() const;

  // The field as written in a file (without encryption).
  std::string FileText(int field) const;

  // The CART text, kept in memory only.
  std::string cart;

 private:
  std::array<std::string, kHeaderFieldCount> values_;
};

// Makes text line-safe as table values are: CR LF, CR and LF become 0x0B,
// TAB becomes 0x1D.
std::string LineSafe(std::string_view text);
// Cuts `text` to at most `capacity` bytes.
std::string_view CutTo(std::string_view text, std::size_t capacity);
