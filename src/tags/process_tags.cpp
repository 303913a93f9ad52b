// The process tags: SHELL runs a shell command and writes its output, the
// script tag runs a script through the host's scripting service, and SPAWN
// runs a piece of template on a thread of its own, detached from the page.
//
// A page or thread bound to a sandbox may not run text of its own: SHELL and
// the script tag run only the scripts registered for its sandbox (or for all)
// in "VNTX_SandboxScripts.db", with every value substituted into a
// registered command quoted for the shell.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/cgi_parameters.h"
#include "base/child_process.h"
#include "base/detached_threads.h"
#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/scripting_component.h"
#include "base/settings.h"
#include "base/text_util.h"
#include "db/db_cache.h"
#include "engine/application_context.h"
#include "engine/browser_context.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/function_space.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/page_stores.h"
#include "engine/tag_grammar.h"
#include "engine/tag_registry.h"
#include "tags/shared/function_store.h"
#include "tags/shared/math_store.h"
#include "tags/shared/skip_content.h"

namespace {

constexpr const char* kScriptTable = "VNTX_SandboxScripts.db";
constexpr const char* kForEverySandbox = "_GLOBAL_";

// ---- the text to run ----------------------------------------------------------

// `value` as one word for the shell, whatever it holds.
std::string ShellQuoted(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Interprets a registered command: plain text stays as written, and what
// each bracketed name or tag produces is quoted, so request values cannot
// change what the command does.
std::string InterpretQuoted(CContext* self, const std::string& source, CContext* caller) {
  std::string command;
  const char* p = source.c_str();
  while (*p) {
    const char* open = std::strchr(p, self->syntax.open);
    if (!open) {
      command += p;
      break;
    }
    command.append(p, static_cast<std::size_t>(open - p));
    const char* close = BalancedClose(open + 1, self->syntax.open, self->syntax.close);
    const char* end = *close ? close + 1 : close;
    std::string piece(open, static_cast<std::size_t>(end - open));
    OutputStream value;
    Interpret(self, piece.c_str(), &value, caller);
    command += ShellQuoted(value.Str());
    p = end;
  }
  return command;
}

// The registered source of script `id` for `sandbox`, copied out of the
// table; reports and returns false when there is none to run.
bool RegisteredSource(CContext* tag, OutputStream* output, const char* sandbox, const char* id,
                      std::string* source) {
  DBLocker locker(DatabaseCache());
  FileTable* table = OpenDatabaseByPath(locker, kScriptTable, RwLock::kRead, nullptr);
  if (!table) {
    ReportError(tag, output, kErrSBSCRIPTDBERROR, sandbox, "DOS");
    return false;
  }
  for (int64_t row = 0; row < table->NumRecords(); ++row) {
    const char* rowId = table->GetCellByName(row, "ID");
    if (!rowId || std::strcmp(rowId, id) != 0) continue;
    const char* owner = table->GetCellByName(row, "SANDBOX");
    const char* enabled = table->GetCellByName(row, "ENABLED");
    bool mine =
        owner && (TextCompare(owner, sandbox) == 0 || TextCompare(owner, kForEverySandbox) == 0);
    if (mine && enabled && std::strcmp(enabled, "T") == 0) {
      const char* text = table->GetCellByName(row, "SOURCE");
      *source = text ? text : "";
      return true;
    }
  }
  ReportError(tag, output, kErrSBSCRIPTNOTFOUND, sandbox, "DOS");
  return false;
}

// The text SHELL or the script tag runs: outside a sandbox the content's
// output; inside one the registered script named by SCRIPTID. Returns the
// position after the tag; `*ready` tells whether there is text to run.
const char* TextToRun(CContext* tag, const char* text, OutputStream* output, CContext* caller,
                      bool quoteValues, std::string* run, bool* ready) {
  *ready = false;
  if (!ThreadIsConfined()) {
    OutputStream content;
    const char* after = tag->CContext::Run(text, &content, caller);
    *run = content.Str();
    *ready = true;
    return after;
  }
  const char* after = SkipContent(tag, text, caller);
  const char* sandbox = tag->request ? tag->request->sandbox.name : "";
  const char* id = tag->Param("SCRIPTID");
  std::string source;
  if (!id) {
    ReportError(tag, output, kErrSBSCRIPTACCESS, sandbox, "DOS");
  } else if (RegisteredSource(tag, output, sandbox, id, &source)) {
    if (quoteValues) {
      *run = InterpretQuoted(tag, source, caller);
    } else {
      OutputStream script;
      Interpret(tag, source.c_str(), &script, caller);
      *run = script.Str();
    }
    *ready = true;
  }
  return after;
}

// ---- SHELL ------------------------------------------------------------------

const char* ShellFailure(ShellOutcome outcome) {
  switch (outcome) {
    case ShellOutcome::kFinished:
      return nullptr;
    case ShellOutcome::kStartFailed:
      return "it could not be started";
    case ShellOutcome::kTimedOut:
      return "it ran out of time (ShellTimeoutSeconds)";
    case ShellOutcome::kOutputCapped:
      return "its output passed the limit (ShellOutputLimit)";
    case ShellOutcome::kWaitFailed:
      return "it could not be waited for";
  }
  return nullptr;
}

class CShellContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    if (!IsSwitchOn(PrefTextValue(PrefText::ShellAllowed))) {
      ReportError(this, output, kErrShellExecute, name, "the preference ShellAllowed is off");
      return SkipContent(this, text, caller);
    }
    std::string command;
    bool ready;
    const char* after = TextToRun(this, text, output, caller, true, &command, &ready);
    if (!ready) return after;
    ShellLimits limits;
    limits.timeoutMs =
        static_cast<int>(std::min(PrefNumberValue(PrefNumber::ShellTimeoutSeconds), 86400L) * 1000);
    limits.outputCap =
        static_cast<std::size_t>(std::max(PrefNumberValue(PrefNumber::ShellOutputLimit), 0L));
    std::string folder = TemplateFolder(request ? request->sourceFile : "");
    ShellOutcome outcome = RunShellCommand(
        command.c_str(), folder.c_str(), limits,
        [output](const char* data, std::size_t size) { output->Write(data, size); });
    if (const char* failure = ShellFailure(outcome)) {
      ReportError(this, output, kErrShellExecute, name, failure);
    }
    return after;
  }
};

// ---- the script tag -----------------------------------------------------------

class CAppleScriptContext : public CContext {
 public:
  using CContext::CContext;

  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return SkipContent(this, text, caller);
    std::string script;
    bool ready;
    const char* after = TextToRun(this, text, output, caller, false, &script, &ready);
    if (!ready) return after;
    std::string result;
    StreamWrite(output, RunHostScript(script, &result) ? result : std::string("error"));
    return after;
  }
};

// ---- SPAWN ------------------------------------------------------------------

// What a spawned template takes from its page: copies only, owned by the thread.
struct SpawnJob {
  std::unique_ptr<RequestData> request;                    // copy of the request record
  std::string text;                                        // the template text to run
  bool xmlSyntax = false;                                  // the page's syntax at the tag
  std::unique_ptr<TextVarStore> globals;                  // the application's text variables
  std::unique_ptr<TextVarStore> formValues;               // the HTMLFORM's text variables
  std::vector<std::pair<std::string, MathValue>> math;  // the application's math variables
  FunctionCopies functions;                                // the function space's functions
};

std::unique_ptr<RequestData> CopyRequest(const RequestData& from) {
  auto copy = std::make_unique<RequestData>();
  CopyRequestRecord(from, copy.get());
  return copy;
}

void CopyVariables(const TextVarStore& from, TextVarStore& to) {
  for (int i = 0; i < from.Count(); ++i) to.Set(from.At(i)->Name(), from.At(i)->Value());
}

void RunSpawned(const std::shared_ptr<SpawnJob>& job) {
  RequestData* r = job->request.get();
  OutputStream discarded;
  r->output = &discarded;
  SetCurrentRequest(r);
  {
    CHTMLFormContext form(nullptr, "HTMLFORM");
    form.request = r;
    form.OwnParams()->CopyFrom(*r->formArgs);
    CApplicationContext application(&form, r);
    CBrowserContext browser(&application, r);
    CFunctionSpaceContext functionSpace(&browser);
    DefineFunctions(&functionSpace, job->functions);
    if (job->formValues) CopyVariables(*job->formValues, form.Stores()->TextVariables());
    if (job->globals) CopyVariables(*job->globals, application.Stores()->TextVariables());
    if (MathParser* math = MathParserOf(&application)) {
      for (const auto& [name, value] : job->math) math->SetVariable(name.c_str(), value);
    }
    functionSpace.SetXMLSyntax(job->xmlSyntax);
    try {
      functionSpace.Run(job->text.c_str(), &discarded, &functionSpace);
    } catch (...) {
      // What a spawned template throws ends only the spawned template.
    }
  }
  SetCurrentRequest(nullptr);
}

std::shared_ptr<SpawnJob> CopyForSpawn(CContext* tag, const char* text, std::size_t length) {
  auto job = std::make_shared<SpawnJob>();
  job->request = CopyRequest(*tag->request);
  job->text.assign(text, length);
  job->xmlSyntax = tag->syntax.attributeParams;
  if (CContext* form = FindContextNamed(tag, "HTMLFORM")) {
    if (PageStores* stores = form->Stores()) job->formValues.reset(stores->TextVariables().Copy());
  }
  if (CContext* app = FindContextNamed(tag, "APPLICATION")) {
    if (PageStores* stores = app->Stores()) job->globals.reset(stores->TextVariables().Copy());
    if (MathParser* math = MathParserOf(app)) {
      for (int slot = 0; slot < MathParser::kSlots; ++slot) {
        const char* name = math->SlotName(slot);
        MathValue value;
        if (name && math->GetVariable(name, value)) job->math.emplace_back(name, value);
      }
    }
  }
  job->functions = CopyFunctions(FindContextNamed(tag, "FUNCTIONSPACE"));
  return job;
}

class CSpawnContext : public CContext {
 public:
  using CContext::CContext;

  // The content runs up to the first closing tag, nesting not counted, and
  // never on the page.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    const char* close = FindClosingTag(this, text, false);
    std::size_t length = close ? static_cast<std::size_t>(close - text) : std::strlen(text);
    // The closing tag: open character, "/", prefix, "SPAWN", close character.
    const char* after = close ? close + 3 + syntax.prefixLength + std::strlen("SPAWN") : nullptr;
    if (!output || !request) return after;
    std::shared_ptr<SpawnJob> job = CopyForSpawn(this, text, length);
    if (!StartDetachedThread([job] { RunSpawned(job); },
                             PrefNumberValue(PrefNumber::MaxSpawnThreads))) {
      ReportError(this, output, kErrSpawnLimit, name);
    }
    return after;
  }
};

const TagEntry kProcessTags[] = {
    {"SHELL", MakeTag<CShellContext>},
    {"APPLESCRIPT", MakeTag<CAppleScriptContext>},
    {"SPAWN", MakeTag<CSpawnContext>},
};
const TagFamily kProcessFamily(kProcessTags);

}  // namespace
