// User functions: FUNCTION stores a body under a name in a scope; a tag of
// that name (answered by the scope through the store resolvers) runs the body
// in a new scope whose parameters are the call's; RETURN gives the call its
// result. The function space also answers VANTIX_TEMPLATE_RESULTS.
//
// Calls nest through the interpreter's loops, so a function that calls
// itself without end stops at the interpreter's nesting limit.

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/scratch_params.h"
#include "base/scratch_stream.h"
#include "base/text_util.h"
#include "engine/bsearch_list.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/name_lookup.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "tags/shared/function_store.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr std::size_t kFunctionNameMax = 63;
constexpr char kTemplateResults[] = "VANTIX_TEMPLATE_RESULTS";

struct FunctionNode {
  std::string name;                         // as defined
  std::shared_ptr<const std::string> body;  // shared with running calls: a body may redefine itself
  const std::string& Key() const { return name; }
};

// A scope's functions, sorted by name ignoring case.
class FunctionStore : public PageStore {
 public:
  bsearchList<FunctionNode, std::string> functions;
};

// The scope of one running call: a SCOPE context named after the function,
// with the call's parameters, that collects what RETURN tags give it.
class CFunctionCallContext : public CHTMLFormContext {
 public:
  CFunctionCallContext(CContext* caller, const char* function)
      : CHTMLFormContext(caller, "SCOPE"), shared_(params) {
    BoundedCopy(instanceName, function, kInstanceNameMax);
  }
  // The lent set goes back to its pool; the base deletes only a set of its own.
  ~CFunctionCallContext() override {
    if (params == lent_.get()) params = shared_;
  }

  // The parameters are parsed into a set lent for the call, not a new one.
  void SetParams(const char* text, int flag) override { Refill(text, flag != 0); }
  void SetParamsText(const char* text) override { Refill(text, false); }

  // What the RETURN tags wrote, in order; null until one ran.
  std::unique_ptr<OutputStream> returnText;

 private:
  // The first set goes into the lent one; a later one into a new set, as the
  // base does it, since `text` may lie in the set it replaces.
  void Refill(const char* text, bool attributes) {
    std::unique_ptr<CgiParameters> fresh;
    if (params == lent_.get()) fresh = std::make_unique<CgiParameters>();
    CgiParameters* into = fresh ? fresh.get() : lent_.get();
    into->Parse(text, attributes);
    if (params != shared_ && params != lent_.get()) delete params;
    params = fresh ? fresh.release() : into;
  }

  CgiParameters* shared_;  // the set the context started with (the shared empty one)
  ScratchParams lent_;      // this call's parameters once set
};

bool IsFunctionHolder(const CContext* c) {
  return std::strcmp(c->name, "SCOPE") == 0 || std::strcmp(c->name, "FUNCTIONSPACE") == 0;
}

// Where FUNCTION stores its definition (see the "scope" parameter). The tag's
// own chain is asked first, then the caller's: a template included in place
// runs its tags below the application context, above the function space,
// while its names resolve through the including page's chain.
CContext* ChooseFunctionScope(CContext* tag, CContext* caller, const char* scope) {
  CContext* const chains[] = {tag, caller};
  if (scope && *scope) {
    for (CContext* from : chains) {
      CContext* named = TextCompare(scope, "global") == 0 ? FindContextNamed(from, "FUNCTIONSPACE")
                                                          : FindContextInstance(from, scope);
      if (named && IsFunctionHolder(named) && named->Stores()) return named;
    }
  }
  for (CContext* from : chains) {
    for (CContext* c = from; c; c = c->parent) {
      if (IsFunctionHolder(c) && c->Stores()) return c;
    }
  }
  return nullptr;
}

class CFunctionContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    const char* closing = FindClosingTag(this, text, true);
    if (!closing) {
      ReportError(this, output, kErrMissingClosure, name);
      return nullptr;
    }
    const char* after = SkipContent(this, text, caller);
    auto body = std::make_shared<std::string>(text, static_cast<std::size_t>(closing - text));
    if (IsSwitchOn(Param("preparse"))) {
      OutputStream interpreted(body->size() + 64);
      Interpret(this, body->c_str(), &interpreted, caller);
      body->assign(interpreted.Data(), interpreted.GetSize());
    }
    const char* functionName = Param("name");
    if (!functionName || !*functionName) return after;
    if (std::strlen(functionName) > kFunctionNameMax) {
      ReportError(this, output, kErrNameTooLong, functionName, "63");
      return after;
    }
    CContext* scope = ChooseFunctionScope(this, caller, Param("scope"));
    if (!scope) return after;
    auto& functions = scope->Stores()->Get<FunctionStore>()->functions;
    functions.Remove(functionName);
    functions.Insert(new FunctionNode{functionName, std::move(body)});
    return after;
  }
};

class CReturnContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    CFunctionCallContext* call = nullptr;
    for (CContext* c = parent; c && !call; c = c->parent)
      call = dynamic_cast<CFunctionCallContext*>(c);
    if (!output || !call) return SkipContent(this, text, caller);
    if (!call->returnText) call->returnText = std::make_unique<OutputStream>();
    return Interpret(this, text, call->returnText.get(), caller);
  }
};

// The page's output so far, copied into itself: charged against the page's
// output limit before it is written.
const char* WriteTemplateResults(CContext* holder, const char* text, OutputStream* output) {
  const char* next = AfterValueName(text, sizeof kTemplateResults - 1);
  OutputStream* page = holder->request ? holder->request->output : nullptr;
  if (!output || !page || !OutputFits(page->GetSize())) return next;
  std::string copy(page->Data(), page->GetSize());
  output->Write(copy);
  return next;
}

// The call's parameter text: after the name, blanks and tabs skipped, up to
// the close character that balances the call's open character; `*next` is
// where interpretation goes on after the call.
std::string_view CallParams(const char* afterName, const CContext* caller, const char** next) {
  const char* start = *afterName == caller->syntax.close ? afterName : SkipBlanks(afterName);
  const char* end = BalancedClose(start, caller->syntax.open, caller->syntax.close);
  *next = *end ? end + 1 : end;
  return {start, static_cast<std::size_t>(end - start)};
}

const char* CallFunction(const FunctionNode& function, const char* text, std::size_t nameLength,
                         OutputStream* output, CContext* caller) {
  const char* next = nullptr;
  std::string_view raw = CallParams(text + nameLength, caller, &next);
  if (!output) return next;
  std::shared_ptr<const std::string> body = function.body;
  std::string params(raw);
  if (raw.find(caller->syntax.open) != std::string_view::npos) {
    ScratchStream expanded;
    Interpret(caller, params.c_str(), expanded.get(), caller);
    params.assign(expanded->Data(), expanded->GetSize());
  }

  CFunctionCallContext call(caller, function.name.c_str());
  if (!params.empty()) call.SetParams(params.c_str(), caller->syntax.attributeParams);
  const char* xml = call.Param("XMLSyntax");
  if (IsSwitchOn(xml)) call.SetXMLSyntax(true);
  if (IsSwitchOff(xml)) call.SetXMLSyntax(false);
  ScratchStream result;
  Interpret(&call, body->c_str(), result.get(), &call);
  const OutputStream& written = call.returnText ? *call.returnText : *result;
  output->Write(written.Data(), written.GetSize());
  return next;
}

const char* ResolveFunction(CContext* holder, PageStores& stores, const char*, const char* text,
                            OutputStream* output, CContext* caller) {
  NameAt name(text);
  if (name->Is(kTemplateResults)) {
    if (std::strcmp(holder->name, "FUNCTIONSPACE") != 0) return nullptr;
    return WriteTemplateResults(holder, text, output);
  }
  FunctionStore* store = stores.Find<FunctionStore>();
  if (!store || !IsFunctionHolder(holder)) return nullptr;
  const FunctionNode* function = store->functions.FindFolded(name->Upper(), name->hash);
  if (!function) return nullptr;
  return CallFunction(*function, text, name->length, output, caller);
}

}  // namespace

FunctionCopies CopyFunctions(CContext* holder) {
  FunctionCopies copies;
  PageStores* stores = holder ? holder->Stores() : nullptr;
  FunctionStore* store = stores ? stores->Find<FunctionStore>() : nullptr;
  if (!store) return copies;
  for (int i = 0; i < store->functions.Count(); ++i) {
    const FunctionNode* f = store->functions.At(i);
    copies.emplace_back(f->name, *f->body);
  }
  return copies;
}

void DefineFunctions(CContext* holder, const FunctionCopies& functions) {
  PageStores* stores = holder ? holder->Stores() : nullptr;
  if (!stores || functions.empty()) return;
  auto& defined = stores->Get<FunctionStore>()->functions;
  for (const auto& [name, body] : functions) {
    defined.Remove(name.c_str());
    defined.Insert(new FunctionNode{name, std::make_shared<const std::string>(body)});
  }
}

namespace {

const StoreResolverEntry kFunctionResolvers[] = {{30, ResolveFunction}};
const StoreResolverFamily kFunctionResolverFamily(kFunctionResolvers);

const TagEntry kFunctionTags[] = {
    {"FUNCTION", MakeTag<CFunctionContext>},
    {"RETURN", MakeTag<CReturnContext>},
};
const TagFamily kFunctionFamily(kFunctionTags);

}  // namespace
