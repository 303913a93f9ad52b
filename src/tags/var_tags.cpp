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
#include "engine/tag_registry.h"
#include "tags/shared/iterating_context.h"

namespace {

// Returns null for a null context, so callers can pass a context lookup that found nothing
// straight in and test only the result.
PageStores* StoresOf(CContext* context) { return context ? context->Stores() : nullptr; }

// Parameters MULTI, SHOW, SECURE, SCOPE; the body is "name=value" (an
// assignment), "name" (a read) or, with MULTI, a parameter text.
class CTextContext : public CContext {
 public:
  using CContext::CContext;

  // With no output stream, or no store reachable, the body is skipped rather than run. Otherwise
  // the body is interpreted into a scratch stream first, so the text after nested tags have
  // expanded is what gets read or assigned. The caller's attributeParams setting picks the parse
  // syntax. The position after the tag is returned in both cases.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    PageStores* stores = output ? ChooseStores() : nullptr;
    if (!stores) return SkipContent(this, text, caller);
    // Growing the buffer in large steps means a long body is copied fewer times as it expands.
    OutputStream body(4096);  // the stream grows by this step: fewer copies for long values
    const char* next = Interpret(this, text, &body, caller);
    Apply(stores->TextVariables(), body.GetText(), output, caller->syntax.attributeParams);
    return next;
  }

 private:
  // SCOPE decides first. "global" (matched with TextCompare) selects the APPLICATION stores, and
  // any other non-empty value selects the instance of that name. Without SCOPE, SECURE switched on
  // forces the secure stores and SECURE switched off forces the insecure ones. If SECURE is
  // neither on nor off, the choice is secure only when the InsecureTextVars preference number is
  // 0. Example: no SECURE and a preference of 1 gives the HTMLFORM stores.
  PageStores* ChooseStores() {
    const char* scope = Param("SCOPE");
    if (scope && *scope) {
      if (TextCompare(scope, "global") == 0) return StoresOf(FindContextNamed(this, "APPLICATION"));
      return StoresOf(FindContextInstance(this, scope));
    }
    const char* secure = Param("SECURE");
    bool isSecure = IsSwitchOn(secure) ||
                    (!IsSwitchOff(secure) && PrefNumberValue(PrefNumber::InsecureTextVars) == 0);
    // The secure stores come from the nearest SCOPE or APPLICATION context. The insecure ones come
    // from the nearest HTMLFORM context.
    if (isSecure) return StoresOf(FindContextNamed(this, "SCOPE", "APPLICATION"));
    return StoresOf(FindContextNamed(this, "HTMLFORM"));
  }

  // Text with no '=' is a read, and its value is written unless SHOW is switched off. Text with an
  // '=' is an assignment, and its value is written only when SHOW is switched on. A MULTI
  // assignment never writes output.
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
    // With syntax 1, only the first parsed pair is assigned, and null is returned when the parse
    // yields none. The value returned is read back from the store, not taken from the parse.
    if (syntax == 1) {
      CgiParameters set;
      set.Parse(result, true);
      if (set.GetCount() == 0) return nullptr;
      store.Set(set.GetName(0), set.GetValue(0));
      return store.Get(set.GetName(0));
    }
    while (*result == '=') ++result;
    // Leading '=' signs are skipped first, and only the next '=' splits the text. So "==a=b" sets
    // a to "b", and "a=b=c" sets a to "b=c".
    const char* eq = std::strchr(result, '=');
    std::string name(result, eq ? static_cast<std::size_t>(eq - result) : std::strlen(result));
    store.Set(name.c_str(), eq ? eq + 1 : "");
    return store.Get(name.c_str());
  }
};

// Parameters SCOPE, TYPE, NAME, EXACT; the body sees [name], [value], [index]
// and [secure] of each listed variable.
class CListVariablesContext : public CIteratingContext {
 public:
  CListVariablesContext(CContext* parentContext, const char* contextName)
      : CIteratingContext(
            parentContext, contextName, kKeywords,
            {.nameFilter = true, .keywordsTakeParams = false, .stopsAtTextEnd = false}) {}

 private:
  // These values index kKeywords and are what Write receives, so the enum and the table must stay
  // in the same order.
  enum Keyword : std::size_t { kName, kValue, kIndex, kSecure };
  static constexpr KeywordTable kKeywords{"NAME", "VALUE", "INDEX", "SECURE"};

  struct Listed {
    std::string name;
    std::string value;
    bool secure;
  };

  // The whole list is built before any item is selected. Open always succeeds, so a scope that
  // cannot be found gives an empty list instead of an error.
  bool Open(OutputStream&) override {
    Collect();
    return true;
  }
  std::size_t Count() override { return listed_.size(); }
  std::string ItemName(std::size_t item) override { return listed_[item].name; }
  // The pointer points into listed_, which is not changed after Collect, so it stays valid while
  // the body runs.
  void Select(std::size_t item, OutputStream&) override { current_ = &listed_[item]; }
  void Write(std::size_t keyword, OutputStream& output) override {
    if (keyword == kName) {
      StreamWrite(&output, current_->name);
    } else if (keyword == kValue) {
      StreamWrite(&output, current_->value);
    } else {
      // SECURE writes the entry's flag as 'T' or 'F'.
      output.Put(current_->secure ? 'T' : 'F');
    }
  }

  // With SCOPE missing, empty or "global", the APPLICATION stores are listed; otherwise the named
  // instance's stores are listed. An APPLICATION context must exist in both cases, or nothing is
  // listed. When TYPE is missing or TEXT, text variables come first. A global listing also adds
  // the HTMLFORM text variables as insecure, unless those are the same stores. Every lister whose
  // type matches TYPE, or every lister when TYPE is missing, then adds its variables marked
  // secure.
  void Collect() {
    const char* scope = Param("SCOPE");
    bool global = !scope || !*scope || TextCompare(scope, "global") == 0;
    CContext* application = FindContextNamed(this, "APPLICATION");
    PageStores* stores = StoresOf(global ? application : FindContextInstance(this, scope));
    if (!application || !stores) return;
    const char* type = Param("TYPE");
    if (!type || TextCompare(type, "TEXT") == 0) {
      ListText(stores->TextVariables(), true);
      PageStores* insecure = StoresOf(FindContextNamed(this, "HTMLFORM"));
      if (global && insecure && insecure != stores) ListText(insecure->TextVariables(), false);
    }
    for (const VariableListerEntry& lister : VariableListers()) {
      if (type && TextCompare(type, lister.type) != 0) continue;
      lister.list(*stores, [&](const char* varName, const char* value) {
        listed_.push_back({varName, value, true});
      });
    }
  }

  // Secure variables are listed first; an insecure one of a name already
  // listed is skipped.
  void ListText(const TextVarStore& store, bool secure) {
    // The count is taken before anything is added, so insecure names are checked only against the
    // secure entries already present. Example: secure a and b, then insecure b and c, gives a, b
    // (secure) and c (insecure).
    std::size_t secureCount = listed_.size();
    for (int i = 0; i < store.Count(); ++i) {
      const VarValue* v = store.At(i);
      if (!secure && AlreadyListed(secureCount, v->Name())) continue;
      listed_.push_back({v->Name(), v->Value(), secure});
    }
  }

  // A linear scan of the first count entries, comparing with TextCompare.
  bool AlreadyListed(std::size_t count, const char* varName) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (TextCompare(listed_[i].name.c_str(), varName) == 0) return true;
    }
    return false;
  }

  std::vector<Listed> listed_;       // collected before the body runs
  const Listed* current_ = nullptr;  // the variable the body runs for
};

// The SCOPE tag is built from the HTMLFORM context class. ChooseStores finds it by the tag name
// SCOPE in its secure lookup.
const TagEntry kVariableTags[] = {
    {"TEXT", MakeTag<CTextContext>},
    {"SCOPE", MakeTag<CHTMLFormContext>},
    {"LISTVARIABLES", MakeTag<CListVariablesContext>},
};
const TagFamily kVariableFamily(kVariableTags);

}  // namespace
