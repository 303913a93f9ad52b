// The request listing tags: FORMVARIABLES, LISTCOOKIES and LISTMIMEHEADERS run
// their content once per name/value pair of the form variables, the cookies
// or the MIME headers of the request, optionally only for the pairs whose
// name equals (or contains) NAME; inside, [name], [value] and [index] belong
// to the innermost such tag.
#include <cstdint>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/tag_registry.h"
#include "tags/shared/iterating_context.h"

namespace {

class CPairListContext : public CIteratingContext {
 public:
  CPairListContext(CContext* parent, const char* name)
      : CIteratingContext(parent, name, kKeywords, {.nameFilter = true}) {}

 protected:
  // The pairs listed, or null when there are none to list.
  virtual const CgiParameters* Pairs() = 0;

 private:
  enum Keyword : std::size_t { kName, kValue, kIndex };
  static constexpr KeywordTable kKeywords{"NAME", "VALUE", "INDEX"};

  bool Open(OutputStream&) override {
    set_ = Pairs();
    return set_ != nullptr;
  }
  std::size_t Count() override { return static_cast<std::size_t>(set_->GetCount()); }
  std::string ItemName(std::size_t item) override { return set_->GetName(static_cast<int>(item)); }
  void Select(std::size_t item, OutputStream&) override { pair_ = static_cast<int>(item); }
  void Write(std::size_t keyword, OutputStream& output) override {
    if (keyword == kName) {
      output.WriteText(set_->GetName(pair_));
    } else {
      std::int64_t length = 0;
      const char* value = set_->GetValue(pair_, &length);
      output.Write(value, static_cast<std::size_t>(length));
    }
  }

  const CgiParameters* set_ = nullptr;  // the set being listed
  int pair_ = 0;                        // the current pair
};

class CFormVariablesContext : public CPairListContext {
  using CPairListContext::CPairListContext;
  // FORM=x lists the parameters of the enclosing context named "XFORM".
  const CgiParameters* Pairs() override {
    std::string form = "HTMLFORM";
    if (const char* other = Param("FORM")) {
      form = other;
      for (char& c : form) c = UpperChar(c);
      form += "FORM";
    }
    CContext* holder = FindContextNamed(this, form.c_str());
    return holder ? holder->Params() : nullptr;
  }
};

class CListCookiesContext : public CPairListContext {
  using CPairListContext::CPairListContext;
  const CgiParameters* Pairs() override { return request ? request->cookies : nullptr; }
};

class CListMIMEHeadersContext : public CPairListContext {
  using CPairListContext::CPairListContext;
  const CgiParameters* Pairs() override { return request ? request->mimeHeaders : nullptr; }
};

const TagEntry kRequestListTags[] = {
    {"FORMVARIABLES", MakeTag<CFormVariablesContext>},
    {"LISTCOOKIES", MakeTag<CListCookiesContext>},
    {"LISTMIMEHEADERS", MakeTag<CListMIMEHeadersContext>},
};
const TagFamily kRequestListFamily(kRequestListTags);

}  // namespace
