/*
 * Runs one SMTP dialogue per call over a TcpConnection and prepares the text sent after DATA.
 * SendSmtp connects with the configured time-out and port. Converse then drives a Dialogue through
 * the greeting, an optional STARTTLS, the log-in, the envelope and the data. It stops at the first
 * unexpected reply and returns that reply's number. Dialogue keeps any bytes received beyond the
 * current reply in its buffer, so replies are read whole and in order; every failure text goes
 * into the caller's detail string.
 */
#include "mail/smtp_client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/base64.h"
#include "mail/mail_message.h"
#include "net/tcp_connection.h"

namespace {

constexpr std::size_t kMaxReply = 65536;

// A connection and the reply reading on it.
class Dialogue {
 public:
  Dialogue(TcpConnection* c, std::string* detail) : c_(c), detail_(detail) {}

  // Reads one whole reply; returns its number, or kSmtpLost.
  int Reply() {
    lines_.clear();
    for (;;) {
      std::size_t eol;
      while ((eol = buffer_.find('\n')) == std::string::npos) {
        // The limit is checked before each receive, so a reply without line ends stops once it
        // passes 65536 bytes instead of growing further.
        if (buffer_.size() > kMaxReply) return Lost("reply too long");
        char block[4096];
        long n = c_->Receive(block, sizeof block);
        if (n <= 0) return Lost(n == 0 ? "server closed the connection" : "no reply in time");
        buffer_.append(block, static_cast<std::size_t>(n));
      }
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
      // "250-..." continues the reply, "250 ..." (or a bare "250") ends it.
      if (line.size() < 4 || line[3] != '-') break;
    }
    // The number and the detail come from the reply's last line, which for a one-line reply is its
    // only line.
    int code = std::atoi(lines_.back().c_str());
    *detail_ = lines_.back();
    return code;
  }

  // Sends `command` and reads the reply; kSmtpLost when sending fails.
  int Command(const std::string& command) {
    if (!c_->SendAll(command.data(), command.size())) return Lost("cannot send");
    return Reply();
  }

  // True when a line after the first of the last reply starts with the
  // extension `keyword` (upper case), as EHLO lists them.
  bool Offers(std::string_view keyword) const {
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      // Each line after the first drops its four-character code prefix: "250-STARTTLS" gives
      // "STARTTLS" and "250 AUTH PLAIN" gives "AUTH".
      std::string_view word = std::string_view(lines_[i]).substr(lines_[i].size() < 4 ? 0 : 4);
      word = word.substr(0, word.find(' '));
      if (word.size() != keyword.size()) continue;
      bool same = true;
      for (std::size_t j = 0; same && j < word.size(); ++j)
        same = std::toupper(static_cast<unsigned char>(word[j])) == keyword[j];
      if (same) return true;
    }
    return false;
  }

  // Any bytes that came after the last reply (not allowed before STARTTLS).
  bool HasUnreadBytes() const { return !buffer_.empty(); }

 private:
  int Lost(const char* why) {
    *detail_ = why;
    return kSmtpLost;
  }

  TcpConnection* c_;
  std::string* detail_;
  std::string buffer_;              // received, not yet taken as a line
  std::vector<std::string> lines_;  // lines of the last reply
};

int Greet(Dialogue& d, const std::string& name, bool* extended) {
  int r = d.Command("EHLO " + name + "\r\n");
  *extended = r == 250;
  // A lost connection ends at once. Any other EHLO answer falls back to HELO, and then no
  // extension such as STARTTLS is looked for.
  if (*extended || r == kSmtpLost) return r;
  return d.Command("HELO " + name + "\r\n");
}

int Converse(TcpConnection& c, const SmtpSettings& s, std::string_view from,
             std::string_view recipients, std::string_view text, std::string* detail) {
  Dialogue d(&c, detail);
  int r = d.Reply();
  if (r != 220) return r;
  bool extended = false;
  if ((r = Greet(d, s.heloName, &extended)) != 250) return r;
  if (extended && d.Offers("STARTTLS")) {
    if ((r = d.Command("STARTTLS\r\n")) != 220) return r;
    // Bytes already received after the 220 arrived before encryption, so they are refused rather
    // than read as part of the encrypted dialogue.
    if (d.HasUnreadBytes() || !c.StartTls(s.verifyCertificate)) {
      *detail = c.ErrorDetail();
      return kSmtpTlsFailed;
    }
    if ((r = Greet(d, s.heloName, &extended)) != 250) return r;
  }
  if (s.auth && !s.user.empty()) {
    // The AUTH PLAIN token is a NUL, the user, a NUL and the password, then Base64-encoded.
    std::string token = std::string(1, '\0') + s.user + '\0' + s.password;
    r = d.Command("AUTH PLAIN " + Base64Encode(token, false) + "\r\n");
    if (r == kSmtpLost) return r;
    // A refused log-in returns kSmtpConnectFailed, which counts as temporary, so the queue retries
    // it until the message is too old.
    if (r != 235) return kSmtpConnectFailed;
  }
  std::vector<std::string> sender = MailAddresses(from);
  std::vector<std::string> to = MailAddresses(recipients);
  if (sender.empty() || to.empty()) return kSmtpNoAddress;
  // Only the first address in `from` becomes the envelope sender. Every recipient must be answered
  // with 250 or 251; otherwise the first refusal's number ends the send.
  if ((r = d.Command("MAIL FROM:<" + sender.front() + ">\r\n")) != 250) return r;
  for (const std::string& address : to) {
    r = d.Command("RCPT TO:<" + address + ">\r\n");
    if (r != 250 && r != 251) return r;
  }
  if ((r = d.Command("DATA\r\n")) != 354) return r;
  // The Date header goes in front of the text, and "\r\n.\r\n" ends the data; the final 250 means
  // the server took the message.
  std::string data = SmtpDateHeader() + SmtpDataText(text) + "\r\n.\r\n";
  if ((r = d.Command(data)) != 250) return r;
  static const char kQuit[] = "QUIT\r\n";
  c.SendAll(kQuit, sizeof kQuit - 1);  // the message is accepted whatever follows
  return kSmtpSent;
}

}  // namespace

bool SmtpResultIsTemporary(int result) {
  return result == kSmtpConnectFailed || result == kSmtpLost || result == kSmtpTlsFailed ||
         result == kSmtpServerUnknown || (result >= 400 && result < 500);
}

int SendSmtp(const SmtpSettings& settings, std::string_view from, std::string_view recipients,
             std::string_view text, std::string* detail) {
  detail->clear();
  TcpConnection c;
  TcpOptions options;
  // A time-out of 0 or less means 60 seconds, passed to the connection in milliseconds.
  options.timeoutMs = (settings.timeoutSeconds > 0 ? settings.timeoutSeconds : 60) * 1000;
  if (!c.Connect(settings.server.c_str(), settings.port ? settings.port : 25, options)) {
    *detail = c.ErrorDetail();
    bool unknown = c.Error() == TcpError::UnknownHost || c.Error() == TcpError::BadHost;
    return unknown ? kSmtpServerUnknown : kSmtpConnectFailed;
  }
  return Converse(c, settings, from, recipients, text, detail);
}

std::string SmtpDataText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (lineStart && c == '.') out += '.';
    lineStart = false;
    // Example: "a\n.b\r\nc\r" becomes "a\r\n..b\r\nc\r\n". CR LF counts as one line end, and a
    // lone CR or LF counts as one each.
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
    } else {
      out += c;
    }
  }
  return out;
}

std::string SmtpDateHeader() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_gmtoff is in seconds east of UTC. Turned into minutes, -19800 gives -330, which prints as
  // "-0530".
  long offset = t.tm_gmtoff / 60;
  char sign = offset >= 0 ? '+' : '-';
  if (offset < 0) offset = -offset;
  char line[80];
  std::snprintf(line, sizeof line, "Date: %s, %.2d %s %.4d %.2d:%.2d:%.2d %c%.2ld%.2ld\r\n",
                kDays[t.tm_wday], t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour,
                t.tm_min, t.tm_sec, sign, offset / 60, offset % 60);
  return line;
}
