// MailQueue: delivery from one queue folder, one message per call. Owned by
// the one mail thread that serves the folder; not shared between threads.
//
// A message that meets a temporary failure (no connection, no reply, the
// server unknown for now, a 4xx reply) stays in the queue and waits before
// its next attempt while the other messages are tried; once older than the
// age limit it goes the way of a failed message. A delivered message never
// stays in the queue under its "done" name; an undelivered one is never
// deleted while it asks to be kept.
#pragma once

#include <ctime>
#include <map>
#include <set>
#include <string>

#include "mail/mail_log.h"
#include "mail/smtp_client.h"

struct MailQueueSettings {
  std::string queueFolder;      // each folder ends in "/"
  std::string completedFolder;  // copies of sent messages that asked for it
  std::string problemFolder;    // copies of failed messages that asked for it
  MailLogSettings log;
  SmtpSettings smtp;
  long retrySeconds = 10;  // first wait after a temporary failure (doubles, up to an hour; 0: none)
  long maxAgeSeconds = 72 * 3600;  // give up on a message this old
};

class MailQueue {
 public:
  MailQueue() = default;
  MailQueue(const MailQueue&) = delete;
  MailQueue& operator=(const MailQueue&) = delete;

  // Delivers the first finished message due for an attempt, in listing
  // order; false when there was none (or the folder cannot be read).
  bool DeliverNext(const MailQueueSettings& settings);

 private:
  struct Retry {
    std::time_t notBefore = 0;  // no attempt before this moment
    int attempts = 0;           // temporary failures so far
    unsigned long listing = 0;  // the last listing that saw the file
  };

  std::string PickNext(const MailQueueSettings& settings, std::time_t now);
  void Deliver(const MailQueueSettings& settings, const std::string& name, std::time_t now);
  // Waits before the next attempt at `name`, longer after each.
  void Postpone(const MailQueueSettings& settings, const std::string& name, std::time_t now);
  // Moves the message to the folder its outcome asks for, or deletes it; an
  // undelivered message whose move fails stays in the queue.
  void Finish(const MailQueueSettings& settings, const std::string& name, bool sent,
              std::time_t now);

  std::map<std::string, Retry> retries_;  // messages waiting after a temporary failure
  std::set<std::string> stuck_;           // delivered, but the file could not be removed
  unsigned long listing_ = 0;             // counts the listings of the folder
};
