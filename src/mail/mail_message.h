// A queue file's text read for delivery: the envelope taken from its header
// lines and the text to transmit. Plain values; no shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MailMessage {
  int formatError = 0;     // 0, or -1 (no empty line after the headers), 150 (no recipient)
  std::string from;        // value of the first "From:" line
  std::string recipients;  // To, then Cc, then Bcc values, joined by ", "
  std::string text;        // the whole text without any "Bcc:" line
};

// Header names are matched ignoring case at the start of a header line only,
// so "Reply-To:" is not "To:" and "Bcc:" is not "Cc:". Every "Bcc:" line is
// cut out of the text; the values of all of them become recipients.
MailMessage ParseQueueText(std::string_view fileText);

// The bare addresses of a list such as `Ann <ann@x.org>, bob@y.org (Bob)`:
// each runs from the delimiter before an "@" to the one after it (blank, tab,
// CR, LF, parentheses, comma, angle brackets, the ends of the text).
// Addresses of 245 characters or more are skipped.
std::vector<std::string> MailAddresses(std::string_view list);
