/*
 * Start builds a private temporary folder, moves the process into a new mount namespace, overlays
 * /dev there with a writable upper layer inside that folder, and binds a nonblocking datagram
 * socket at /dev/log. The destructor undoes this in reverse: it closes the socket, detaches the
 * overlay, rejoins the saved namespace and deletes the folder. Messages drains whatever datagrams
 * are pending into received_, so repeated calls return everything gathered so far.
 */
#include "system_log_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

std::string SystemLogCapture::Start() {
  std::string pattern = (fs::temp_directory_path() / "vantix-syslog-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so on success pattern holds the path of the folder it
  // created.
  if (!::mkdtemp(pattern.data())) return std::strerror(errno);
  folder_ = pattern;
  fs::create_directories(folder_ + "/up");
  fs::create_directories(folder_ + "/work");
  // The original namespace is opened before unshare so that the destructor can setns back into it.
  ownNamespace_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (ownNamespace_ < 0 || ::unshare(CLONE_NEWNS) != 0) return std::strerror(errno);
  unshared_ = true;
  std::string options = "lowerdir=/dev,upperdir=" + folder_ + "/up,workdir=" + folder_ + "/work";
  // Making the whole tree private first keeps the overlay on /dev from propagating back to the
  // namespace it was unshared from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("overlay", "/dev", "overlay", 0, options.c_str()) != 0)
    return std::strerror(errno);
  ::unlink("/dev/log");
  socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/dev/log");
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return std::strerror(errno);
  return "";
}

SystemLogCapture::~SystemLogCapture() {
  if (socket_ >= 0) ::close(socket_);
  if (unshared_) {
    ::umount2("/dev", MNT_DETACH);
    if (::setns(ownNamespace_, CLONE_NEWNS) != 0) ADD_FAILURE() << "mount namespace kept";
  }
  if (ownNamespace_ >= 0) ::close(ownNamespace_);
  if (!folder_.empty()) fs::remove_all(folder_);
}

std::string SystemLogCapture::Messages() {
  char datagram[4096];
  ssize_t n;
  // Because the socket is nonblocking, recv returns -1 once nothing is pending, which ends the
  // loop; each datagram becomes one line.
  while ((n = ::recv(socket_, datagram, sizeof datagram, 0)) > 0)
    received_.append(datagram, static_cast<std::size_t>(n)) += '\n';
  return received_;
}
