// The request listing tags: FORMVARIABLES, LISTCOOKIES and LISTMIMEHEADERS run
// their content once per name/value pair of the form variables, the cookies
// or the MIME headers of the request, optionally only for the pairs whose
// name equals (or contains) NAME; inside, [name], [value] and [index] belong
// to the innermost such tag.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

namespace {

class CPairListContext : public CContext {
 public:
  CPairListContext(CContext* parent, const char* name) : CContext(parent, name) {
    keywords = "NAME VALUE INDEX";
  }

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    const CgiParameters* set = output ? Pairs() : nullptr;
    const char* wanted = Param("NAME");
    bool contains = IsSwitchOff(Param("EXACT"));
    const char* after = nullptr;
    bool ran = false;
    for (int i = 0; set && i < set->GetCount(); ++i) {
      const char* pairName = set->GetName(i);
      if (wanted && (contains ? !TextFind(pairName, wanted) : TextCompare(pairName, wanted) != 0)) {
        continue;
      }
      set_ = set;
      pair_ = i;
      ++index_;
      ran = true;
      after = CContext::Run(text, output, this);
      if (!after) return nullptr;
    }
    return ran ? after : CContext::Run(text, nullptr, caller);
  }

  const char* ResolveName(const char* text, OutputStream* output, CContext* caller) override {
    const char* keyword = MatchKeyword(text, "NAME")    ? "NAME"
                          : MatchKeyword(text, "VALUE") ? "VALUE"
                          : MatchKeyword(text, "INDEX") ? "INDEX"
                                                        : nullptr;
    if (!keyword) return nullptr;
    if (output && set_) {
      if (keyword[0] == 'N') {
        output->WriteText(set_->GetName(pair_));
      } else if (keyword[0] == 'V') {
        std::int64_t length = 0;
        const char* value = set_->GetValue(pair_, &length);
        output->Write(value, static_cast<std::size_t>(length));
      } else {
        StreamWriteInt(output, index_);
      }
    }
    return ReadValueParams(caller, text + std::strlen(keyword), nullptr);
  }

 protected:
  // The pairs listed, or null when there are none to list.
  virtual const CgiParameters* Pairs() = 0;

 private:
  const CgiParameters* set_ = nullptr;  // the set being listed
  int pair_ = 0;                         // the current pair
  long index_ = 0;                       // iterations so far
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
