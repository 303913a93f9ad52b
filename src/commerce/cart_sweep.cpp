/*
 * Sweep claims a folder under lock_ by recording the time and setting busy_, then deletes outside
 * lock_, so other callers return at once instead of waiting. DeleteOldCarts takes the cart file
 * lock for each entry. It deletes a regular file or link only when it is older than the cutoff and
 * starts like a cart.
 */
#include "commerce/cart_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "commerce/cart_lock.h"

namespace {

// Whether the file begins like a cart: "H", TAB, a version from 1 to 7.
bool LooksLikeCart(int dirFd, const char* name) {
  int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[20] = {};
  ssize_t n = read(fd, head, sizeof head - 1);
  close(fd);
  // Needs at least 'H', a tab and one version character; strtod then reads the version, so "H",
  // tab, "3.5" gives 3.5 and passes.
  if (n < 3 || head[0] != 'H' || head[1] != '\t') return false;
  double version = std::strtod(head + 2, nullptr);
  return version >= 1 && version <= 7;
}

}  // namespace

CartSweeper& CartSweeper::Shared() {
  static CartSweeper sweeper;
  return sweeper;
}

bool CartSweeper::Due(const std::string& folder, long nowSeconds) {
  for (auto& [path, last] : lastSweeps_) {
    // Folder names match ignoring case, once their lengths are equal.
    if (path.size() == folder.size() && strcasecmp(path.c_str(), folder.c_str()) == 0) {
      if (nowSeconds - last < kMinSecondsBetweenSweeps) return false;
      last = nowSeconds;
      return true;
    }
  }
  // A folder not seen before is due at once.
  lastSweeps_.emplace_back(folder, nowSeconds);
  return true;
}

int CartSweeper::Sweep(const std::string& folder, long minutes, long nowSeconds) {
  if (minutes <= 0 || folder.empty()) return 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Due(folder, nowSeconds) || busy_) return 0;
    busy_ = true;
  }
  // The cutoff uses wall-clock time because file times are wall-clock; nowSeconds only spaces
  // sweeps apart.
  int deleted = DeleteOldCarts(folder, std::time(nullptr) - minutes * 60);
  std::lock_guard<std::mutex> hold(lock_);
  busy_ = false;
  return deleted;
}

int CartSweeper::DeleteOldCarts(const std::string& folder, std::time_t olderThan) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int dirFd = dirfd(dir);
  int deleted = 0;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::lock_guard<std::recursive_mutex> hold(CartFileLock());
    struct stat st;
    // AT_SYMLINK_NOFOLLOW stats a link itself, so the link's own modification time decides its
    // age.
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (st.st_mtime >= olderThan) continue;
    if (!LooksLikeCart(dirFd, entry->d_name)) continue;
    if (unlinkat(dirFd, entry->d_name, 0) == 0) ++deleted;
  }
  closedir(dir);
  return deleted;
}
