#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/cgi_parameters.h"
#include "base/header_text.h"
#include "base/output_stream.h"
#include "base/password_hash.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "db/settings_table.h"
#include "engine/context.h"
#include "engine/error_names.h"
#include "engine/error_report.h"
#include "engine/tag_registry.h"

// GROUPCHECK: the installation's group check, used by the "MultiGroupChecker"
// engine template that PROTECT runs. It checks the client's credentials
// against "Users.db" (fields Name, Password: a salted hash, Groups: names
// separated by commas or blanks) and the groups asked for by the enclosing
// "PROTECTFORM" scope (parameter groups). In query mode (query_mode=T with
// USERNAME and PASSWORD) it writes "_VNTX_USER_AUTHENTICATED_" for a member;
// otherwise, for anyone who is not a member, it ends the page with a request
// for Basic credentials (parameter realm, "Vantix" by default).
class CGroupCheckContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// True when `user` with `password` is in "Users.db" and belongs to one of the
// groups listed in `groups`.
bool UserInGroups(const char* user, const char* password, const char* groups);

namespace {

constexpr const char* kUsersTable = "Users.db";
constexpr const char* kGroupSeparators = ",+ \t";
constexpr const char* kAuthenticatedMarker = "_VNTX_USER_AUTHENTICATED_";

// True when `test` holds for an item of the separated `list`.
template <typename Test>
bool AnyItem(const char* list, Test test) {
  std::string copy(list ? list : "");
  char* save = nullptr;
  for (char* item = strtok_r(copy.data(), kGroupSeparators, &save); item;
       item = strtok_r(nullptr, kGroupSeparators, &save)) {
    if (test(item)) return true;
  }
  return false;
}

bool SharesGroup(const std::string& userGroups, const char* wanted) {
  return AnyItem(wanted, [&userGroups](const char* group) {
    return AnyItem(userGroups.c_str(),
                   [group](const char* item) { return TextCompare(item, group) == 0; });
  });
}

[[noreturn]] void AskForCredentials(CContext* context, const char* realm) {
  auto response = std::make_unique<OutputStream>(256);
  response->Write(BasicAuthChallenge(realm && *realm ? realm : "Vantix"));
  response->WriteText("Content-type: text/html\r\n\r\n");
  ReportMessage(context, response.get(), kErrBadPassword);
  ThrowReplacementResponse(std::move(response));
}

}  // namespace

bool UserInGroups(const char* user, const char* password, const char* groups) {
  if (!user || !*user || !password) return false;
  std::string hash, userGroups;
  if (!LookupSetting(kUsersTable, "Name", user, "Password", true, &hash)) return false;
  if (!VerifyPassword(password, hash.c_str())) return false;
  LookupSetting(kUsersTable, "Name", user, "Groups", true, &userGroups);
  return SharesGroup(userGroups, groups);
}

const char* CGroupCheckContext::Run(const char* text, OutputStream* output, CContext*) {
  if (!output) return text;
  CContext* form = FindContextNamed(this, "PROTECTFORM");
  const CgiParameters* asked = form ? form->Params() : Params();
  const char* groups = asked->Find("groups");
  if (IsSwitchOn(asked->Find("query_mode"))) {
    if (UserInGroups(asked->Find("USERNAME"), asked->Find("PASSWORD"), groups)) {
      output->WriteText(kAuthenticatedMarker);
    }
    return text;
  }
  if (!request || !UserInGroups(request->username, request->password, groups)) {
    AskForCredentials(this, Param("realm"));
  }
  return text;
}

static const TagEntry kGroupCheckTags[] = {{"GROUPCHECK", MakeTag<CGroupCheckContext>}};
static const TagFamily kGroupCheckFamily(kGroupCheckTags);
