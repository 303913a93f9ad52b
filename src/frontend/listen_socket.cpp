/*
 * Opens the socket the engine serves and tells the service manager when the engine is ready or
 * stopping. For a Unix socket it strips "unix:", removes a stale socket file, then binds, applies
 * the optional mode and owner, and listens. A TCP address must be numeric. Any step that fails
 * closes the descriptor and returns -1 with a message.
 */
#include "frontend/listen_socket.h"

#include <grp.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontend/command_line.h"

namespace {

constexpr int kBacklog = 128;

// Appends the text for the current errno, so it is always built right after the failing call and
// before close, which could change errno.
std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// Resolves "user" or "user:group" (the group defaults to the user's).
bool ResolveOwner(const std::string& owner, uid_t* uid, gid_t* gid, std::string* error) {
  // With no colon, find returns npos and substr takes the whole text as the user name.
  std::string user = owner.substr(0, owner.find(':'));
  const passwd* account = ::getpwnam(user.c_str());
  if (!account) {
    *error = "--socket-owner: no account " + user;
    return false;
  }
  *uid = account->pw_uid;
  *gid = account->pw_gid;
  // A group named after the colon replaces the account's primary group.
  if (size_t colon = owner.find(':'); colon != std::string::npos) {
    const group* g = ::getgrnam(owner.c_str() + colon + 1);
    if (!g) {
      *error = "--socket-owner: no group " + owner.substr(colon + 1);
      return false;
    }
    *gid = g->gr_gid;
  }
  return true;
}

int ListenUnix(const CommandLine& line, std::string* error) {
  // Drops the five characters of "unix:", which OpenListenSocket has already matched.
  std::string path = line.listen.substr(5);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for a terminating zero, which the zeroed address supplies, so a path that
  // fills sun_path exactly is refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    *error = "--listen: the socket path is empty or too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size());
  uid_t uid = 0;
  gid_t gid = 0;
  if (!line.socketOwner.empty() && !ResolveOwner(line.socketOwner, &uid, &gid, error)) return -1;
  // A socket left by an earlier run would make bind fail; anything else there stays.
  struct stat existing;
  if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Failed("socket");
    return -1;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = Failed("cannot bind " + path);
    ::close(fd);
    return -1;
  }
  // The mode text is read as octal, e.g. "660" gives read and write to owner and group; chmod runs
  // before chown, and a failure of either ends the setup.
  if ((!line.socketMode.empty() &&
       ::chmod(path.c_str(), static_cast<mode_t>(std::strtoul(line.socketMode.c_str(), nullptr, 8))) !=
           0) ||
      (!line.socketOwner.empty() && ::chown(path.c_str(), uid, gid) != 0)) {
    *error = Failed("cannot set the mode or owner of " + path);
    ::close(fd);
    return -1;
  }
  if (::listen(fd, kBacklog) != 0) {
    *error = Failed("cannot listen on " + path);
    ::close(fd);
    return -1;
  }
  return fd;
}

// "127.0.0.1:9000" or "[::1]:9000": numeric addresses only, so that a typo
// is not resolved into somebody else's address.
int ListenTcp(const std::string& address, std::string* error) {
  std::string host, port;
  if (!address.empty() && address[0] == '[') {
    size_t close = address.find("]:");
    if (close == std::string::npos) {
      *error = "--listen: write an IPv6 address as [ADDRESS]:PORT";
      return -1;
    }
    // For "[::1]:9000" close is 4, giving host "::1" (characters 1 to 3) and port "9000".
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
  } else {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
      *error = "--listen: expected unix:/PATH, ADDRESS:PORT or [ADDRESS]:PORT";
      return -1;
    }
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
    *error = "--listen " + address + ": " + ::gai_strerror(status);
    return -1;
  }
  // Only the first address getaddrinfo returns is used.
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // SO_REUSEADDR lets a restarted engine bind while connections of the previous run linger; the
  // chain stops at the first step that fails.
  bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0;
  ::freeaddrinfo(found);
  if (!ok) {
    *error = Failed("cannot listen on " + address);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenListenSocket(const CommandLine& line, std::string* error) {
  // A value starting with "unix:" selects a Unix socket; any other non-empty value is taken as a
  // TCP address.
  if (line.listen.compare(0, 5, "unix:") == 0) return ListenUnix(line, error);
  if (!line.listen.empty()) return ListenTcp(line.listen, error);
  // Socket activation: sd_listen_fds checks LISTEN_PID and unsets the
  // variables, so that children do not take the socket for theirs.
  int passed = ::sd_listen_fds(1);
  if (passed > 1) {
    *error = "the service manager passed " + std::to_string(passed) + " sockets; the engine serves one";
    return -1;
  }
  // SD_LISTEN_FDS_START is descriptor 3, the first one the service manager passes.
  if (passed == 1) return SD_LISTEN_FDS_START;
  // With nothing passed, or a negative error from sd_listen_fds, descriptor 0 is served.
  return 0;
}

// MAINPID tells the service manager that this process is the service's main one.
void NotifyServiceReady() {
  ::sd_notifyf(0, "READY=1\nMAINPID=%lu\nSTATUS=Serving", static_cast<unsigned long>(::getpid()));
}

void NotifyServiceStopping() { ::sd_notify(0, "STOPPING=1"); }
