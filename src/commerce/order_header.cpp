/*
 * Keeps one canonical text per header field and converts it for templates, files and arithmetic.
 * Set takes form or template input, and SetStored takes text read from a file; both pass through
 * Canonical, so each kind always holds a single stored form. Readers such as Int, Dec and
 * Precision parse that text again on every call. FileText writes the text back for a file, and the
 * "-1" expiry value turns back into the placeholder token that SetStored read, so such a field
 * survives a read and write cycle.
 */
#include "commerce/order_header.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "db/table.h"

namespace {

constexpr int kVersion = HeaderFieldId("VERSION");
constexpr int kDate = HeaderFieldId("DATE");
constexpr int kTime = HeaderFieldId("TIME");
constexpr int kPrecision = HeaderFieldId("PRECISION");
constexpr int kExpMonth = HeaderFieldId("EXPMONTH");
constexpr int kExpYear = HeaderFieldId("EXPYEAR");

// The length check comes first, so strncasecmp compares whole names and not prefixes: "email"
// matches "EMAIL", but "EMAILX" and "EMAI" do not.
bool SameName(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Leading integer as "%d" reads it, clamped to the int range; 0 when absent.
long long ReadInt(std::string_view text) {
  // The copy supplies the NUL terminator that strtoll needs. strtoll stops at the first non-digit,
  // so "12abc" reads as 12 and "abc" reads as 0.
  std::string copy(text.substr(0, 64));
  errno = 0;
  long long v = std::strtoll(copy.c_str(), nullptr, 10);
  // An overflowing value is clamped, so "99999999999" is stored as 2147483647.
  return std::clamp<long long>(v, INT_MIN, INT_MAX);
}

// The canonical stored text of `value` for a field of `kind`.
std::string Canonical(HeaderKind kind, unsigned capacity, std::string_view value) {
  // Sanitising comes before the cut, so capacity counts the bytes as stored. Number kinds keep
  // only their leading integer ("  7 items" becomes "7"). Flags turn into "T" or "F", so "true"
  // gives "T" while "no" and "" give "F".
  switch (kind) {
    case HeaderKind::Text:
      return std::string(CutTo(LineSafe(value), capacity));
    case HeaderKind::Int:
    case HeaderKind::Precision:
      return std::to_string(ReadInt(value));
    case HeaderKind::Rate:
    case HeaderKind::Money:
      return Decimal::Parse(value).ToExact();
    case HeaderKind::Flag:
      return !value.empty() && (value[0] == 'T' || value[0] == 't') ? "T" : "F";
  }
  // Reached only for a kind value outside the listed enumerators, which is stored as empty text.
  return std::string();
}

}  // namespace

int HeaderFieldIndex(std::string_view name) {
  if (SameName(name, "INVOUCENUMBER")) return HeaderFieldId("INVOICENUMBER");
  for (std::size_t i = 0; i < kHeaderFieldCount; ++i) {
    if (SameName(name, kHeaderFields[i].name)) return static_cast<int>(i);
  }
  return -1;
}

// Returns a prefix of kHeaderFields, because the table lists group 1, then group 2, then group 3.
// For example, "5.0" gives 86 fields (groups 1 and 2), and any unlisted version, including "6.2 "
// with a trailing space, gives 70.
std::size_t HeaderFieldsInVersion(std::string_view version) {
  static constexpr const char* kGroup3[] = {"5.1", "6.1", "6.2", "7.0"};
  static constexpr const char* kGroup2[] = {"1.5", "5.0"};
  for (const char* v : kGroup3) {
    if (version == v) return kHeaderFieldCount;
  }
  for (const char* v : kGroup2) {
    if (version == v) return 86;
  }
  return 70;
}

bool VersionEncryptsFields(std::string_view version) {
  return version == "6.1" || version == "6.2" || version == "7.0";
}

// Each field starts from the canonical form of empty input ("" for texts, "0" for integers, "F"
// for flags). VERSION and PRECISION are then set directly, because Canonical would give "" and "0"
// for them.
OrderHeader::OrderHeader() {
  for (std::size_t i = 0; i < kHeaderFieldCount; ++i) {
    values_[i] = Canonical(kHeaderFields[i].kind, kHeaderFields[i].capacity, "");
  }
  values_[kVersion] = kCurrentOrderVersion;
  values_[kPrecision] = "2";
}

bool OrderHeader::Set(std::string_view name, std::string_view value) {
  int field = HeaderFieldIndex(name);
  if (field < 0 || field == kVersion || field == kDate || field == kTime) return false;
  const auto& f = kHeaderFields[field];
  values_[field] = Canonical(f.kind, f.capacity, value);
  return true;
}

// The field index is not range-checked, so callers must pass a value from 0 to 114. The
// placeholder tokens are stored as "-1" because ReadInt would read them as 0.
void OrderHeader::SetStored(int field, std::string_view value) {
  const auto& f = kHeaderFields[field];
  if ((field == kExpMonth && value == "<expMonth>") ||
      (field == kExpYear && value == "<expYear>")) {
    values_[field] = "-1";
    return;
  }
  values_[field] = Canonical(f.kind, f.capacity, value);
}

long long OrderHeader::Int(int field) const { return ReadInt(values_[field]); }

Decimal OrderHeader::Dec(int field) const { return Decimal::Parse(values_[field]); }

// A stored PRECISION of "-3" gives 0, and a value above Decimal::kMaxPrecision gives that maximum.
int OrderHeader::Precision() const {
  return static_cast<int>(std::clamp<long long>(Int(kPrecision), 0, Decimal::kMaxPrecision));
}

// The text is rebuilt from the stored value. For example, SHIPCOST "5" with PRECISION 2 is written
// through ToExact(2), and TAXRATE is always written through ToExact(6).
std::string OrderHeader::FileText(int field) const {
  const std::string& v = values_[field];
  switch (kHeaderFields[field].kind) {
    case HeaderKind::Int:
      if (v == "-1" && field == kExpMonth) return "<expMonth>";
      if (v == "-1" && field == kExpYear) return "<expYear>";
      return v;
    case HeaderKind::Rate:
      return Dec(field).ToExact(6);
    case HeaderKind::Money:
      return Dec(field).ToExact(Precision());
    default:
      return v;
  }
}

// Table::Sanitize works in place and may end the text early with a NUL, so the resize drops
// everything after the first NUL. Input that contains a NUL is therefore also cut there.
std::string LineSafe(std::string_view text) {
  std::string out(text);
  Table::Sanitize(out.data());
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// Returns a view into `text` that is valid only while `text` lives. Canonical copies it within the
// same expression.
std::string_view CutTo(std::string_view text, std::size_t capacity) {
  return text.substr(0, std::min(text.size(), capacity));
}
