/*
 * Drops the process to the identity of a named account. It looks up the account's user and group
 * ids, then changes the group, the supplementary groups and the user, in that order. A failing
 * step is logged and the next step still runs. A missing account is reported on the system log,
 * standard output and standard error.
 */
#include "config/account_switch.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

// Looks `account` up; fills uid and gid. False when it does not exist.
bool LookUpAccount(const char* account, uid_t* uid, gid_t* gid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit, and 16384 bytes is used then.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  // A lookup error and a missing entry both count as a missing account.
  if (getpwnam_r(account, &entry, buf.data(), buf.size(), &found) != 0 || !found) return false;
  *uid = found->pw_uid;
  *gid = found->pw_gid;
  return true;
}

}  // namespace

AccountSwitchResult SwitchAccount(const char* account, void (*log)(const char* message)) {
  uid_t uid;
  gid_t gid;
  if (!account || !LookUpAccount(account, &uid, &gid)) return AccountSwitchResult::MissingAccount;
  // The group is changed before the user, because once the process runs as an unprivileged user it
  // can no longer change its group.
  if (setgid(gid) != 0) {
    log("Could not change group ID of the process.");
  } else if (getuid() != uid && initgroups(account, gid) != 0) {
    log("Could not change supplementary group IDs of the process.");
  }
  // Runs even when the group steps failed, and the result is still Done.
  if (setuid(uid) != 0) log("Could not change user ID of the process.");
  return AccountSwitchResult::Done;
}

void ReportMissingAccount(const char* account, void (*log)(const char* message)) {
  // The messages name the default file whatever file was read: admins and
  // scripts know them in this form.
  log("User ID is bad in Preferences file. Expected File:");
  log("vantix.ini");
  std::printf("User ID is bad in Preferences file %s.\n", "vantix.ini");
  // Flushing standard output before writing to standard error keeps the two lines in order when
  // both go to the same terminal.
  std::fflush(stdout);
  // A null account is printed as empty quotes.
  std::fprintf(stderr,
               "Vantix: the account \"%s\" does not exist on this system. Set the preference "
               "UnixUser (a row \"UnixUser<TAB>name\" in the preferences file) to an existing "
               "unprivileged account, such as www-data, and start the engine again.\n",
               account ? account : "");
}
