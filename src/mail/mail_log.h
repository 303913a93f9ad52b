// "Email Log.txt": one line per delivery event, appended by the mail thread
// that owns the log folder: date, time, message, detail, number and queue
// file name, separated by tabs. Never holds a password.
#pragma once

#include <string>

struct MailLogSettings {
  std::string folder;      // path prefix of the log file (ends in "/")
  std::string dateFormat;  // for the date column ("" : the engine's default)
  std::string timeFormat;  // for the time column
  unsigned mode = 0660;    // of a log file created anew
};

// Appends one line, creating a missing log folder; a log that cannot be
// opened or written drops the line (part of it is cut off again) and says so
// in the system log, once until a line is written again. Tabs and line
// breaks inside the texts are written as blanks so each entry stays one line.
void WriteMailLog(const MailLogSettings& log, const char* message, const std::string& detail,
                  int number, const std::string& fileName);
