// SENDMAIL: queues a message as a file for the mail thread. Every parameter
// becomes a header line ("name: value"), except SAVEONSUCCESS and SAVEONFAIL
// (keep a copy after sending / after failing; on unless set to other than
// T); the interpreted body is the message text.
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/sandbox_access.h"
#include "base/settings.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"
#include "mail/mail_folders.h"
#include "mail/queue_file.h"
#include "tags/shared/skip_content.h"

namespace {

// The queue this request's messages go to: a request bound to a sandbox
// (pages too, though they run in root mode) queues into the sandbox's folder,
// at the sandbox's own EMailFolder (the typed read answers it), where the
// sandbox's mail thread delivers them; any other request into the engine's
// queue. A sandbox without preferences of its own has no mail thread: empty,
// with the reason in `why`.
std::string QueueFolder(std::string* why) {
  const RequestData* request = CurrentRequest();
  const char* value = PrefTextValue(PrefText::EMailFolder);
  if (!request || !request->sandbox.root[0]) return MailFolderPath(nullptr, value);
  if (request->sandbox.preferences) return MailFolderPath(request->sandbox.folder, value);
  *why = std::string("sandbox ") + request->sandbox.name + " has no mail settings of its own";
  return "";
}

// A flag parameter: on when absent, else only for "T" (ignoring case).
bool FlagOn(const char* value) { return !value || strcasecmp(value, "T") == 0; }

class CSendMailContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

const char* CSendMailContext::Run(const char* text, OutputStream* output, CContext* caller) {
  if (!output) return SkipContent(this, text, caller);
  const CgiParameters* params = Params();
  MailHeaders headers;
  for (int i = 0; i < params->GetCount(); ++i) {
    const char* name = params->GetName(i);
    if (strcasecmp(name, "SAVEONSUCCESS") == 0 || strcasecmp(name, "SAVEONFAIL") == 0) continue;
    const char* value = params->GetValue(i);
    headers.emplace_back(name, value ? value : "");
  }
  OutputStream body(1024);
  const char* after = Interpret(this, text, &body, caller);
  std::string why;
  std::string folder = QueueFolder(&why);
  if (folder.empty()) {
    ReportError(this, output, kErrEMailNotCreated, why.c_str());
    return after;
  }
  if (!CheckFileAccess(folder.c_str(), false, true)) return after;
  mkdir(folder.c_str(), 0770);  // a fresh installation has no queue folder yet
  std::string name =
      WriteQueueFile(folder, headers, std::string_view(body.Data(), body.GetSize()),
                     FlagOn(Param("SAVEONSUCCESS")), FlagOn(Param("SAVEONFAIL")), SecureFileMode());
  if (name.empty())
    ReportError(this, output, kErrEMailNotCreated, PrefTextValue(PrefText::EMailFolder));
  return after;
}

}  // namespace

static const TagEntry kMailTags[] = {{"SENDMAIL", MakeTag<CSendMailContext>}};
static const TagFamily kMailFamily(kMailTags);
