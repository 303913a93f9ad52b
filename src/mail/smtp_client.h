// One SMTP delivery: connect, greet, upgrade to TLS when the server offers
// it, log in when asked, send the envelope and the text, and read every reply
// whole (multi-line replies included) within a time-out. Knows no engine
// state; the caller passes everything in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct SmtpSettings {
  std::string server;  // host of the mail server
  long port = 25;      // 0 means 25
  bool auth = false;   // log in with AUTH PLAIN when the user is not empty
  std::string user;
  std::string password;
  std::string heloName;            // our host name for EHLO/HELO
  int timeoutSeconds = 60;         // connect and each reply
  bool verifyCertificate = false;  // check the server's certificate after STARTTLS
};

// Results beside the server's reply numbers.
enum SmtpResult {
  kSmtpSent = 0,
  kSmtpConnectFailed = -1,   // also a refused log-in, as it always was
  kSmtpLost = -2,            // connection lost or a reply timed out
  kSmtpTlsFailed = -3,       // STARTTLS offered but the upgrade failed
  kSmtpServerUnknown = 103,  // the server's name has no address
  kSmtpNoAddress = 150,      // no sender or recipient address
};

// True for outcomes worth another attempt later: no connection, no reply,
// the server unknown for now, or a 4xx reply.
bool SmtpResultIsTemporary(int result);

// Line for the mail log before the dialogue starts.
using SmtpLogFn = std::function<void(const char* message, const std::string& detail)>;

// Delivers `text` (LF or CR LF line ends) from the address in `from` to every
// address in `recipients`; returns 0 or the failure (a reply number or one of
// the SmtpResult values). `detail` receives the failing reply or error text.
int SendSmtp(const SmtpSettings& settings, std::string_view from, std::string_view recipients,
             std::string_view text, std::string* detail);

// The text as sent after DATA: line ends made CR LF and every line that
// begins with "." doubled, so no line of the text ends the message.
std::string SmtpDataText(std::string_view text);
// "Date: Sun, 07 Mar 2009 18:05:00 +0100" for the current local time.
std::string SmtpDateHeader();
