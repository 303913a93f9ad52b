// The system log as the engines started while it exists see it: a socket at
// /dev/log in a mount namespace of the test's own, where /dev is an overlay,
// so that the machine's /dev is left as it is. Set up only as root.
#pragma once

#include <string>

class SystemLogCapture {
 public:
  SystemLogCapture() = default;
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;
  ~SystemLogCapture();

  // Empty when it is set up, else why not.
  std::string Start();
  // The messages received so far, one a line.
  std::string Messages();

 private:
  std::string folder_, received_;
  int ownNamespace_ = -1;
  int socket_ = -1;
  bool unshared_ = false;
};
