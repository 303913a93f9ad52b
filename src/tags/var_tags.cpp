// The variable tags: TEXT sets and reads text variables, SCOPE opens a scope
// of its own stores, LISTVARIABLES runs its body once per variable.

#include <cstring>
#include <string>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "engine/context.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"

namespace {

PageStores* StoresOf(CContext* context) { return context ? context->Stores() : nullptr; }

// Parameters MULTI, SHOW, SECURE, SCOPE; the body is "name=value" (an
// assignment), "name" (a read) or, with MULTI, a parameter text.
class CTextContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    PageStores* stores = output ? ChooseStores() : nullptr;
    if (!stores) return SkipBody(this, text);
    OutputStream body(4096);  // the stream grows by this step: fewer copies for long values
    const char* next = Interpret(this, text, &body, caller);
    Apply(stores->TextVariables(), body.GetText(), output, caller->syntax.attributeParams);
    return next;
  }

 private:
  PageStores* ChooseStores() {
    const char* scope = Param("SCOPE");
    if (scope && *scope) {
      if (TextCompare(scope, "global") == 0) return StoresOf(FindContextNamed(this, "APPLICATION"));
      return StoresOf(FindContextInstance(this, scope));
    }
    const char* secure = Param("SECURE");
    bool isSecure = IsSwitchOn(secure) ||
                    (!IsSwitchOff(secure) && PrefNumberValue(PrefNumber::InsecureTextVars) == 0);
    if (isSecure) return StoresOf(FindContextNamed(this, "SCOPE", "APPLICATION"));
    return StoresOf(FindContextNamed(this, "HTMLFORM"));
  }

  void Apply(TextVarStore& store, const char* result, OutputStream* output, int syntax) {
    if (!std::strchr(result, '=')) {
      if (!IsSwitchOff(Param("SHOW"))) StreamWrite(output, store.Get(result));
      return;
    }
    if (IsSwitchOn(Param("MULTI"))) {
      CgiParameters set;
      set.Parse(result, syntax == 1);
      for (int i = 0; i < set.GetCount(); ++i) store.Set(set.GetName(i), set.GetValue(i));
      return;
    }
    const char* value = AssignOne(store, result, syntax);
    if (value && IsSwitchOn(Param("SHOW"))) StreamWrite(output, value);
  }

  // Assigns the first name=value of `result`; returns the value assigned.
  static const char* AssignOne(TextVarStore& store, const char* result, int syntax) {
    if (syntax == 1) {
      CgiParameters set;
      set.Parse(result, true);
      if (set.GetCount() == 0) return nullptr;
      store.Set(set.GetName(0), set.GetValue(0));
      return store.Get(set.GetName(0));
    }
    while (*result == '=') ++result;
    const char* eq = std::strchr(result, '=');
    std::string name(result, eq ? static_cast<std::size_t>(eq - result) : std::strlen(result));
    store.Set(name.c_str(), eq ? eq + 1 : "");
    return store.Get(name.c_str());
  }
};

// Parameters SCOPE, TYPE, NAME, EXACT; the body sees [name], [value], [index]
// and [secure] of each listed variable.
class CListVariablesContext : public CContext {
 public:
  CListVariablesContext(CContext* parentContext, const char* contextName)
      : CContext(parentContext, contextName) {
    keywords = "NAME VALUE INDEX SECURE";
  }

  const char* Run(const char* text, OutputStream* output, CContext*) override {
    std::vector<Listed> listed;
    if (output) Collect(&listed);
    if (listed.empty()) return SkipBody(this, text);
    const char* next = nullptr;
    for (const Listed& item : listed) {
      current_ = &item;
      ++index_;
      next = Interpret(this, text, output, this);
    }
    current_ = nullptr;
    return next;
  }

  const char* ResolveName(const char* text, OutputStream* output, CContext*) override {
    if (!current_) return nullptr;
    std::string indexText = std::to_string(index_);
    const struct {
      const char* keyword;
      const char* value;
    } kValues[] = {{"NAME", current_->name.c_str()},
                   {"VALUE", current_->value.c_str()},
                   {"INDEX", indexText.c_str()},
                   {"SECURE", current_->secure ? "T" : "F"}};
    for (const auto& v : kValues) {
      if (!MatchKeyword(text, v.keyword)) continue;
      StreamWrite(output, v.value);
      return AfterValueName(text, std::strlen(v.keyword));
    }
    return nullptr;
  }

 private:
  struct Listed {
    std::string name;
    std::string value;
    bool secure;
  };

  void Collect(std::vector<Listed>* listed) {
    const char* scope = Param("SCOPE");
    bool global = !scope || !*scope || TextCompare(scope, "global") == 0;
    CContext* application = FindContextNamed(this, "APPLICATION");
    PageStores* stores = StoresOf(global ? application : FindContextInstance(this, scope));
    if (!application || !stores) return;
    const char* type = Param("TYPE");
    if (!type || TextCompare(type, "TEXT") == 0) {
      ListText(stores->TextVariables(), true, listed);
      PageStores* insecure = StoresOf(FindContextNamed(this, "HTMLFORM"));
      if (global && insecure && insecure != stores) {
        ListText(insecure->TextVariables(), false, listed);
      }
    }
    for (const VariableListerEntry& lister : VariableListers()) {
      if (type && TextCompare(type, lister.type) != 0) continue;
      lister.list(*stores, [&](const char* varName, const char* value) {
        if (Wanted(varName)) listed->push_back({varName, value, true});
      });
    }
  }

  // Secure variables are listed first; an insecure one of a name already
  // listed is skipped.
  void ListText(const TextVarStore& store, bool secure, std::vector<Listed>* listed) {
    std::size_t secureCount = listed->size();
    for (int i = 0; i < store.Count(); ++i) {
      const VarValue* v = store.At(i);
      if (!Wanted(v->Name()) || (!secure && AlreadyListed(*listed, secureCount, v->Name()))) {
        continue;
      }
      listed->push_back({v->Name(), v->Value(), secure});
    }
  }

  static bool AlreadyListed(const std::vector<Listed>& listed, std::size_t count,
                            const char* varName) {
    for (std::size_t i = 0; i < count; ++i) {
      if (TextCompare(listed[i].name.c_str(), varName) == 0) return true;
    }
    return false;
  }

  bool Wanted(const char* varName) {
    const char* wanted = Param("NAME");
    if (!wanted) return true;
    if (IsSwitchOff(Param("EXACT"))) return TextFind(varName, wanted) != nullptr;
    return TextCompare(varName, wanted) == 0;
  }

  const Listed* current_ = nullptr;  // the variable the body runs for
  long index_ = 0;                   // runs of the body so far
};

const TagEntry kVariableTags[] = {
    {"TEXT", MakeTag<CTextContext>},
    {"SCOPE", MakeTag<CHTMLFormContext>},
    {"LISTVARIABLES", MakeTag<CListVariablesContext>},
};
const TagFamily kVariableFamily(kVariableTags);

}  // namespace
