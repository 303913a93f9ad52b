// The browser capability tags: HTML1, HTML2 and HTML3 run their content only
// for browsers of that HTML level, SECURECLIENT only for browsers marked
// secure, as the browser table read at start-up says of the request's
// user-agent text.
#include "base/request_data.h"
#include "engine/browser_table.h"
#include "engine/context.h"
#include "engine/tag_registry.h"

namespace {

const char* Agent(const CContext& context) {
  return context.request ? context.request->clientAgent : "";
}

class CBrowserGateContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    return CContext::Run(text, Shows() ? output : nullptr, caller);
  }

 protected:
  virtual bool Shows() const = 0;
};

template <int kLevel>
class CHTMLLevelContext : public CBrowserGateContext {
  using CBrowserGateContext::CBrowserGateContext;
  bool Shows() const override { return TheBrowserTable().HtmlLevel(Agent(*this)) == kLevel; }
};
using CHTML1Context = CHTMLLevelContext<1>;
using CHTML2Context = CHTMLLevelContext<2>;
using CHTML3Context = CHTMLLevelContext<3>;

class CSecureClientContext : public CBrowserGateContext {
  using CBrowserGateContext::CBrowserGateContext;
  bool Shows() const override { return TheBrowserTable().IsSecureClient(Agent(*this)); }
};

const TagEntry kBrowserTags[] = {
    {"HTML1", MakeTag<CHTML1Context>},
    {"HTML2", MakeTag<CHTML2Context>},
    {"HTML3", MakeTag<CHTML3Context>},
    {"SECURECLIENT", MakeTag<CSecureClientContext>},
};
const TagFamily kBrowserFamily(kBrowserTags);

}  // namespace
