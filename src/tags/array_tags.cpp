// Arrays of one to five dimensions holding texts: ARRAYSET creates and fills
// one in a scope, ARRAYGET reads it, and a scope answers [name(i,j)],
// [name(numdims)] and [name(dimsize_N)] for the arrays it holds.
//
// Sizes come from page text, so the element count is computed in 64 bits and
// capped by the preference MaxArrayElements; indices are checked, never wrapped.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_stream.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/bsearch_list.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/object_scope.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr std::size_t kArrayNameMax = 63;
constexpr int kMaxDims = 5;
constexpr char kBadIndex[] = "Error: Bad index";
constexpr char kBadDimension[] = "Error: Bad dimension";

class ArrayElement {
 public:
  ArrayElement(std::string_view arrayName, const std::int32_t (&dimSizes)[kMaxDims], int dimCount,
                std::size_t count)
      : name(arrayName), dims(dimCount), elements(count) {
    std::memcpy(sizes, dimSizes, sizeof sizes);
  }

  const std::string& Key() const { return name; }

  // The slot of an index list such as "2,3" (inside its parentheses), or
  // null when the list does not have one in-range index per dimension.
  std::unique_ptr<std::string>* Slot(std::string_view list) {
    std::uint64_t position = 0;
    for (int d = 0; d < kMaxDims; ++d) {
      std::uint64_t index = 1;
      if (d < dims) {
        std::size_t comma = list.find(',');
        if ((comma == std::string_view::npos) != (d == dims - 1)) return nullptr;
        if (!ReadIndex(list.substr(0, comma), sizes[d], &index)) return nullptr;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
      position = position * static_cast<std::uint64_t>(sizes[d]) + (index - 1);
    }
    return &elements[position];
  }

  std::string name;                                    // as given to ARRAYSET
  std::int32_t sizes[kMaxDims];                        // 1 for unused dimensions
  int dims;                                            // 1..5
  std::vector<std::unique_ptr<std::string>> elements;  // row-major; null: empty

 private:
  // Digits only, 1..size.
  static bool ReadIndex(std::string_view digits, std::int32_t size, std::uint64_t* index) {
    if (digits.empty() || digits.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value < 1 || value > static_cast<std::uint64_t>(size)) return false;
    *index = value;
    return true;
  }
};

// A scope's arrays, sorted by name ignoring case.
class ArrayStore : public PageStore {
 public:
  bsearchList<ArrayElement, std::string> arrays;
};

ArrayElement* FindInScope(CContext* scope, const char* arrayName) {
  ArrayStore* store = scope ? scope->Stores()->Find<ArrayStore>() : nullptr;
  return store ? store->arrays.Find(arrayName) : nullptr;
}

// The array in the nearest enclosing scope that has one of that name.
ArrayElement* FindArray(CContext* from, const char* arrayName) {
  for (CContext* c = NextObjectScope(from); c; c = NextObjectScope(c->parent)) {
    if (ArrayElement* array = FindInScope(c, arrayName)) return array;
  }
  return nullptr;
}

// Writes the element, "numdims" or "dimsize_N" for `inner`, the text inside
// the parentheses of a read.
void WriteArrayValue(ArrayElement& array, std::string_view inner, OutputStream* output) {
  if (TextCompare(std::string(inner).c_str(), "numdims") == 0) {
    StreamWriteInt(output, array.dims);
    return;
  }
  if (inner.size() == 9 && TextCompareN(inner.data(), "dimsize_", 8) == 0) {
    int d = inner[8] - '0';
    if (d >= 1 && d <= array.dims) {
      StreamWriteInt(output, array.sizes[d - 1]);
    } else {
      StreamWrite(output, kBadDimension);
    }
    return;
  }
  std::unique_ptr<std::string>* slot = array.Slot(inner);
  if (!slot) {
    StreamWrite(output, kBadIndex);
  } else if (*slot) {
    StreamWrite(output, **slot);
  }
}

// Reads "DIM" into sizes; false when it is not one to five positive integers.
bool ReadDims(const char* dim, std::int32_t (&sizes)[kMaxDims], int* dims, std::uint64_t* count) {
  *dims = 0;
  *count = 1;
  for (std::int32_t& s : sizes) s = 1;
  std::string_view rest(dim);
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    if (*dims == kMaxDims || item.empty() || item.size() > 9) return false;
    std::int32_t value = 0;
    for (char c : item) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value < 1) return false;
    sizes[(*dims)++] = value;
    // Five sizes of up to nine digits overflow 64 bits: saturate instead.
    if (__builtin_mul_overflow(*count, static_cast<std::uint64_t>(value), count)) {
      *count = UINT64_MAX;
    }
    if (comma == std::string_view::npos) return true;
    rest = rest.substr(comma + 1);
  }
}

class CArraySetContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* arrayName = Param("NAME");
    if (!output || !arrayName || !*arrayName) return SkipContent(this, text, caller);
    CContext* scope = ChooseObjectScope(this, Param("SCOPE"));
    if (!scope) return SkipContent(this, text, caller);
    ArrayElement* array = nullptr;
    if (const char* dim = Param("DIM")) {
      array = Create(scope, arrayName, dim, output);
    } else {
      array = FindInScope(scope, arrayName);
    }
    if (!array) return SkipContent(this, text, caller);
    OutputStream content;
    const char* next = Interpret(this, text, &content, caller);
    Assign(*array, std::string_view(content.Data(), content.GetSize()), output);
    return next;
  }

 private:
  ArrayElement* Create(CContext* scope, const char* arrayName, const char* dim,
                        OutputStream* output) {
    if (std::strlen(arrayName) > kArrayNameMax) {
      ReportError(this, output, kErrNameTooLong, arrayName, "63");
      return nullptr;
    }
    std::int32_t sizes[kMaxDims];
    int dims = 0;
    std::uint64_t count = 0;
    if (!ReadDims(dim, sizes, &dims, &count)) {
      ReportError(this, output, kErrBadArrayDim, arrayName, dim);
      return nullptr;
    }
    long cap = PrefNumberValue(PrefNumber::MaxArrayElements);
    if (count > static_cast<std::uint64_t>(cap)) {
      std::string capText = std::to_string(cap);
      ReportError(this, output, kErrArrayTooLarge, arrayName, dim, capText.c_str());
      return nullptr;
    }
    auto& arrays = scope->Stores()->Get<ArrayStore>()->arrays;
    arrays.Remove(arrayName);
    auto* array = new ArrayElement(arrayName, sizes, dims, static_cast<std::size_t>(count));
    arrays.Insert(array);
    return array;
  }

  // Assignments "(i,j)=value" separated by "&"; text before the "(" is
  // ignored, the value ends at the next "=". The first invalid one stops.
  void Assign(ArrayElement& array, std::string_view content, OutputStream* output) {
    while (!content.empty()) {
      std::size_t amp = content.find('&');
      std::string_view item = content.substr(0, amp);
      content = amp == std::string_view::npos ? std::string_view() : content.substr(amp + 1);
      if (item.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
      std::size_t open = item.find('(');
      std::size_t close = open == std::string_view::npos ? open : item.find(')', open);
      std::unique_ptr<std::string>* slot =
          close == std::string_view::npos ? nullptr
                                          : array.Slot(item.substr(open + 1, close - open - 1));
      if (!slot) {
        ReportError(this, output, kErrWrongIndex, array.name.c_str());
        return;
      }
      std::string_view value = item.substr(close + 1);
      if (!value.empty() && value.front() == '=') {
        value =
            value.substr(1, value.find('=', 1) == std::string_view::npos ? std::string_view::npos
                                                                         : value.find('=', 1) - 1);
      } else {
        value = std::string_view();
      }
      if (value.empty()) {
        slot->reset();
      } else {
        *slot = std::make_unique<std::string>(value);
      }
    }
  }
};

class CArrayGetContext : public CContext {
 public:
  CArrayGetContext(CContext* parentContext, const char* contextName)
      : CContext(parentContext, contextName) {
    keywords = "NUMDIMS DIMSIZE_1 DIMSIZE_2 DIMSIZE_3 DIMSIZE_4 DIMSIZE_5";
  }

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const char* arrayName = Param("NAME");
    if (!output || !arrayName || !*arrayName) return SkipContent(this, text, caller);
    array_ = FindArray(this, arrayName);
    if (!array_) {
      ReportError(this, output, kErrArrayNotFound, arrayName);
      return SkipContent(this, text, caller);
    }
    OutputStream content;
    const char* next = Interpret(this, text, &content, this);
    WriteContent(std::string_view(content.Data(), content.GetSize()), output);
    return next;
  }

  const char* ResolveName(const char* text, OutputStream* output, CContext*) override {
    if (!array_) return nullptr;
    if (MatchKeyword(text, "numdims")) {
      StreamWriteInt(output, array_->dims);
      return AfterValueName(text, 7);
    }
    if (TextBeginsWith(text, "dimsize_") && text[8] && IsNameDelimiter(text[9])) {
      WriteArrayValue(*array_, std::string_view(text, 9), output);
      return AfterValueName(text, 9);
    }
    return nullptr;
  }

 private:
  // Text outside parentheses as it stands; each "(...)" replaced by its value.
  // The values are new output of the page: counted against its output limit.
  void WriteContent(std::string_view content, OutputStream* output) {
    while (!content.empty()) {
      std::size_t open = content.find('(');
      std::size_t close = open == std::string_view::npos ? open : content.find(')', open);
      if (close == std::string_view::npos) break;
      output->Write(content.data(), open);
      std::unique_ptr<std::string>* slot = array_->Slot(content.substr(open + 1, close - open - 1));
      if (!slot) {
        output->Write(kBadIndex, sizeof kBadIndex - 1);
      } else if (*slot) {
        if (!ChargeOutput((*slot)->size())) return;
        output->Write(**slot);
      }
      content = content.substr(close + 1);
    }
    output->Write(content.data(), content.size());
  }

  ArrayElement* array_ = nullptr;  // the array read, once found
};

// [name(i,j)], [name(numdims)], [name(dimsize_N)] in a scope holding `name`.
const char* ResolveArrayRead(CContext*, PageStores& stores, const char* word, const char* text,
                             OutputStream* output, CContext*) {
  ArrayStore* store = stores.Find<ArrayStore>();
  if (!store) return nullptr;  // the common case: the page made no array here
  const char* open = std::strchr(word, '(');
  std::size_t length = std::strlen(word);
  if (!open || open == word || word[length - 1] != ')') return nullptr;
  std::string arrayName(word, static_cast<std::size_t>(open - word));
  ArrayElement* array = store->arrays.Find(arrayName.c_str());
  if (!array) return nullptr;
  WriteArrayValue(*array,
                  std::string_view(open + 1, static_cast<std::size_t>(word + length - open - 2)),
                  output);
  return AfterValueName(text, length);
}

const StoreResolverEntry kArrayResolvers[] = {{10, ResolveArrayRead}};
const StoreResolverFamily kArrayResolverFamily(kArrayResolvers);

const TagEntry kArrayTags[] = {
    {"ARRAYSET", MakeTag<CArraySetContext>},
    {"ARRAYGET", MakeTag<CArrayGetContext>},
};
const TagFamily kArrayFamily(kArrayTags);

}  // namespace
