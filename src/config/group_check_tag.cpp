/*
 * Implements the GROUPCHECK tag, which lets a page continue only for a user whose password in
 * "Users.db" verifies and whose groups share at least one with the tag's "groups" parameter.
 * UserInGroups looks up the hash and groups by name and compares the lists. Run either answers a
 * query by writing a marker, or checks the request's own credentials and throws a 401 response
 * when they fail. The tag is registered through kGroupCheckFamily.
 */
#include "config/group_check_tag.h"

#include <cstring>
#include <string>

#include "config/password_hash.h"
#include "config/settings_table.h"
#include "engine/output_stream.h"
#include "engine/tag_registry.h"
#include "engine/text_util.h"
#include "frontend/cgi_parameters.h"
#include "frontend/error_report.h"
#include "frontend/request_data.h"

namespace {

constexpr const char* kUsersTable = "Users.db";
// Group lists split on commas, plus signs, spaces and tabs, so "admin+staff" and "admin, staff"
// name the same two groups.
constexpr const char* kGroupSeparators = ",+ \t";
constexpr const char* kAuthenticatedMarker = "_VNTX_USER_AUTHENTICATED_";

bool ListHas(const std::string& list, const char* name) {
  std::string copy(list);
  char* save = nullptr;
  for (char* item = strtok_r(copy.data(), kGroupSeparators, &save); item;
       item = strtok_r(nullptr, kGroupSeparators, &save)) {
    if (TextCompare(item, name) == 0) return true;
  }
  return false;
}

// True when any group named in `wanted` appears in `userGroups`; a null or empty `wanted` list
// matches nothing.
bool SharesGroup(const std::string& userGroups, const char* wanted) {
  std::string copy(wanted ? wanted : "");
  char* save = nullptr;
  for (char* group = strtok_r(copy.data(), kGroupSeparators, &save); group;
       group = strtok_r(nullptr, kGroupSeparators, &save)) {
    if (ListHas(userGroups, group)) return true;
  }
  return false;
}

// Keeps the realm to characters that cannot end the header or its quotes.
std::string SafeRealm(const char* realm) {
  std::string safe;
  // A null or empty realm becomes "Vantix"; quotes, backslashes and control characters are
  // dropped, so a realm of a"b becomes ab.
  for (const char* p = realm && *realm ? realm : "Vantix"; *p; ++p) {
    if (*p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= ' ') safe += *p;
  }
  return safe;
}

[[noreturn]] void AskForCredentials(CContext* context, const char* realm) {
  auto* response = new COutputStream(256);
  response->WriteText("HTTP/1.0 401 Err\r\nWWW-Authenticate: Basic realm=\"");
  response->WriteText(SafeRealm(realm).c_str());
  response->WriteText("\"\r\nContent-type: text/html\r\n\r\n");
  ReportMessage(context, response, "BadPassword");
  // The filled response is thrown instead of returned, so Run never continues the page after a
  // failed check.
  throw response;
}

}  // namespace

bool UserInGroups(const char* user, const char* password, const char* groups) {
  // A missing user, an empty user or a null password fails without any lookup; an empty password
  // is still verified.
  if (!user || !*user || !password) return false;
  std::string hash, userGroups;
  if (!LookupSetting(kUsersTable, "Name", user, "Password", true, &hash)) return false;
  if (!VerifyPassword(password, hash.c_str())) return false;
  // With no Groups cell, userGroups stays empty and no group can match.
  LookupSetting(kUsersTable, "Name", user, "Groups", true, &userGroups);
  return SharesGroup(userGroups, groups);
}

const char* CGroupCheckContext::Run(const char* text, COutputStream* output, CContext*) {
  if (!output) return text;
  // Inside a PROTECTFORM context the form's parameters are read instead of this tag's own.
  CContext* form = FindContextNamed(this, "PROTECTFORM");
  const CCGIParameters* asked = form ? form->Params() : Params();
  const char* groups = asked->Find("groups");
  // Query mode only writes the marker when the check passes, and the page continues either way.
  if (IsSwitchOn(asked->Find("query_mode"))) {
    if (UserInGroups(asked->Find("USERNAME"), asked->Find("PASSWORD"), groups)) {
      output->WriteText(kAuthenticatedMarker);
    }
    return text;
  }
  // A tag running without a request counts as a failed check.
  if (!request || !UserInGroups(request->username, request->password, groups)) {
    AskForCredentials(this, Param("realm"));
  }
  return text;
}

static const TagEntry kGroupCheckTags[] = {{"GROUPCHECK", MakeTag<CGroupCheckContext>}};
static const TagFamily kGroupCheckFamily(kGroupCheckTags);
