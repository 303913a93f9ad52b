// [include ...]: runs another template inside the page, either in a scope of
// its own ("INCLUDEFORM", with the tag's parameters as values) or, for a bare
// file name, as if its text stood in place of the tag. Every path passes the
// file-access check first; while the included text runs, the request's
// sourceFile names it.
#include <string>

#include "base/file_names.h"
#include "base/file_read.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/text_util.h"
#include "engine/application_context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/html_form_context.h"
#include "engine/interpreter.h"
#include "engine/template_cache.h"
#include "engine/value_params.h"

namespace {

// Names the included file in the request's sourceFile until destroyed.
class SourceFileSwap {
 public:
  SourceFileSwap(RequestData* request, const char* name) : request_(request) {
    if (!request_) return;
    saved_ = request_->sourceFile;
    BoundedCopy(request_->sourceFile, name, kPathMax);
  }
  ~SourceFileSwap() {
    if (request_) BoundedCopy(request_->sourceFile, saved_.c_str(), kPathMax);
  }
  SourceFileSwap(const SourceFileSwap&) = delete;
  SourceFileSwap& operator=(const SourceFileSwap&) = delete;

 private:
  RequestData* request_;  // not owned; may be null
  std::string saved_;     // the name to restore
};

const char* PagePath(const RequestData* r) { return r ? r->physicalPath : ""; }
const char* DocRoot(const RequestData* r) { return r ? r->docRootPrefix : ""; }

// The path an include of `file` or `fullPath` opens: resolved, with the
// engine's template names taken from the engine's (or the sandbox's) folder.
std::string IncludedPath(const RequestData* r, const char* file, const char* fullPath) {
  std::string path =
      fullPath ? ResolveFileName("", fullPath, "") : ResolveFileName(PagePath(r), file, DocRoot(r));
  MapEngineTemplateName(path);
  return path;
}

// The text at `usable` (the checked path), through the template cache (held
// by `holder`) or read directly into `direct`; null when it cannot be read.
const char* FetchIncluded(const std::string& usable, bool fromCache, TemplateLocker& holder,
                          std::string* direct) {
  if (fromCache) return GetTemplateByPath(holder, usable.c_str());
  return ReadRegularFile(usable.c_str(), direct) ? direct->c_str() : nullptr;
}

void SetIncludeSyntax(CContext& form, const char* xmlSyntax) {
  if (IsSwitchOn(xmlSyntax)) {
    form.SetXMLSyntax(true);
  } else if (IsSwitchOff(xmlSyntax)) {
    form.SetXMLSyntax(false);
  }
}

// "file" or "fullPath" given: the template runs in a scope of its own.
void IncludeInScope(CApplicationContext& app, const ValueParams& params, const char* file,
                    const char* fullPath, OutputStream* output, CContext* caller) {
  RequestData* r = app.request;
  // The check is made on the very file the include opens, and the file is
  // opened by the path the check handed back.
  std::string opened = IncludedPath(r, file, fullPath), usable;
  if (!AccessiblePath(opened.c_str(), false, true, &usable)) return;
  bool cached = !IsSwitchOff(params.Find("fromCache"));
  TemplateLocker holder(TheTemplateCache());
  std::string direct;
  const char* text = FetchIncluded(usable, cached, holder, &direct);
  // sourceFile shows the name as written; a file read past the cache, its path.
  std::string shownName = fullPath ? fullPath : cached ? file : opened;
  if (!text) {
    if (const char* given = params.Find("fullPath")) {
      ReportError(caller, output, kErrTemplateNotFound, given);
    }
    if (const char* given = params.Find("file"))
      ReportError(caller, output, kErrTemplateNotFound, given);
    return;
  }
  if (IsSwitchOn(params.Find("raw"))) return output->WriteText(text);
  CHTMLFormContext form(caller, "INCLUDEFORM");
  BoundedCopy(form.instanceName, "include", CContext::kInstanceNameMax);
  form.SetParams(params.Text(), caller->syntax.attributeParams);
  SetIncludeSyntax(form, params.Find("XMLSyntax"));
  SourceFileSwap swap(r, shownName.c_str());
  form.Run(text, output, caller);
}

// A bare file name: the text runs as if it stood in place of the tag.
void IncludeInPlace(CApplicationContext& app, const char* name, OutputStream* output,
                    CContext* caller) {
  std::string opened = IncludedPath(app.request, name, nullptr), usable;
  if (!AccessiblePath(opened.c_str(), false, true, &usable)) return;
  TemplateLocker holder(TheTemplateCache());
  const char* text = GetTemplateByPath(holder, usable.c_str());
  if (!text) return ReportError(caller, output, kErrTemplateNotFound, name);
  SourceFileSwap swap(app.request, name);
  Interpret(&app, text, output, caller);
}

const char* NonEmpty(const char* text) { return text && *text ? text : nullptr; }

const char* Include(CApplicationContext& app, const char* afterName, OutputStream* output,
                    CContext* caller) {
  ValueParams params(&app, afterName, output, caller);
  if (!output) return params.Next();
  const char* file = params.Find("file");
  const char* fullPath = params.Find("fullPath");
  if (NonEmpty(file) || NonEmpty(fullPath)) {
    IncludeInScope(app, params, NonEmpty(fullPath) ? nullptr : file, NonEmpty(fullPath), output,
                   caller);
  } else if (file || fullPath || !*params.Text()) {
    ReportError(caller, output, kErrRequiredParam, "INCLUDE", "include file");
  } else {
    IncludeInPlace(app, params.Text(), output, caller);
  }
  return params.Next();
}

const ApplicationValueEntry kIncludeValues[] = {{"INCLUDE", Include, 200}};
const ApplicationValueFamily kIncludeValueFamily(kIncludeValues);

}  // namespace
