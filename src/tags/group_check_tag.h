// GROUPCHECK: the installation's group check, used by the "MultiGroupChecker"
// engine template that PROTECT runs. It checks the client's credentials
// against "Users.db" (fields Name, Password: a salted hash, Groups: names
// separated by commas or blanks) and the groups asked for by the enclosing
// "PROTECTFORM" scope (parameter groups). In query mode (query_mode=T with
// USERNAME and PASSWORD) it writes "_VNTX_USER_AUTHENTICATED_" for a member;
// otherwise, for anyone who is not a member, it ends the page with a request
// for Basic credentials (parameter realm, "Vantix" by default).
#pragma once

#include "engine/context.h"

class CGroupCheckContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext* caller) override;
};

// True when `user` with `password` is in "Users.db" and belongs to one of the
// groups listed in `groups`.
bool UserInGroups(const char* user, const char* password, const char* groups);
