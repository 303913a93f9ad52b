// The SMTP receiver of the tests (smtp_recorder.py on Debian's aiosmtpd) on
// a free port of 127.0.0.1, started for one test and stopped with it. Each
// accepted message is read back as its envelope and bytes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "free_port.h"

struct RecordedMail {
  std::string from;
  std::vector<std::string> to;
  std::string data;
  bool tls = false;
  std::string login;
  std::string helo;
};

class SmtpRecorder {
 public:
  // `extra`: "--auth user:pass" and/or "--tls cert key"; `port` 0: a free one.
  explicit SmtpRecorder(const std::vector<std::string>& extra = {}, int port = 0);
  ~SmtpRecorder();
  SmtpRecorder(const SmtpRecorder&) = delete;
  SmtpRecorder& operator=(const SmtpRecorder&) = delete;

  int port() const { return port_; }
  // The messages received so far, in order.
  std::vector<RecordedMail> Messages() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string folder_;
};

