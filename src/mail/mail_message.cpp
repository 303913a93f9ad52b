/*
 * Turns the text of a queue file into a MailMessage, and pulls the bare addresses out of address
 * lists. ParseQueueText reads the header lines up to the first empty line. It keeps the first To,
 * From and Cc values and gathers every Bcc value. It copies every line except the Bcc lines, and
 * the body, into the text. The SMTP side then runs MailAddresses on the joined recipients and on
 * the sender.
 */
#include "mail/mail_message.h"

#include <cstring>

namespace {

bool IsDelimiter(char c) { return c == '\0' || std::strchr(" \t\r\n(),<>", c) != nullptr; }

// True when `line` begins with `name` (which ends in ':'), ignoring case.
bool HeaderIs(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = line[i], b = name[i];
    // Only the line is upper-cased, so `name` must be given in capitals; "to:" and "To:" both
    // match "TO:".
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (a != b) return false;
  }
  return true;
}

std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
    v.remove_suffix(1);
  return v;
}

void Join(std::string* list, std::string_view more) {
  if (more.empty()) return;
  if (!list->empty()) *list += ", ";
  list->append(more);
}

}  // namespace

MailMessage ParseQueueText(std::string_view fileText) {
  MailMessage m;
  std::size_t headerEnd = fileText.find("\n\n");
  if (headerEnd == std::string_view::npos) {
    m.formatError = -1;
    return m;
  }
  std::string to, cc, bcc;
  bool haveTo = false, haveFrom = false, haveCc = false;
  std::size_t at = 0;
  // Each pass takes one line, up to the one ending at headerEnd; a '\n' is always found there.
  // Afterwards `at` points at the empty line, which is copied together with the body below.
  while (at <= headerEnd) {
    std::size_t lineEnd = fileText.find('\n', at);
    std::string_view line = fileText.substr(at, lineEnd - at);
    std::size_t next = lineEnd + 1;
    if (HeaderIs(line, "BCC:")) {
      Join(&bcc, Trim(line.substr(4)));
      at = next;
      continue;  // never transmitted
    }
    if (!haveTo && HeaderIs(line, "TO:")) {
      to = Trim(line.substr(3));
      haveTo = true;
    } else if (!haveFrom && HeaderIs(line, "FROM:")) {
      m.from = Trim(line.substr(5));
      haveFrom = true;
    } else if (!haveCc && HeaderIs(line, "CC:")) {
      cc = Trim(line.substr(3));
      haveCc = true;
    }
    m.text.append(fileText.substr(at, next - at));
    at = next;
  }
  m.text.append(fileText.substr(at));
  if (to.empty() && cc.empty() && bcc.empty()) {
    m.formatError = 150;
    return m;
  }
  Join(&m.recipients, to);
  Join(&m.recipients, cc);
  Join(&m.recipients, bcc);
  return m;
}

std::vector<std::string> MailAddresses(std::string_view list) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < list.size()) {
    std::size_t at = list.find('@', from);
    if (at == std::string_view::npos) break;
    std::size_t start = at;
    while (start > from && !IsDelimiter(list[start - 1])) --start;
    std::size_t end = at + 1;
    while (end < list.size() && !IsDelimiter(list[end])) ++end;
    if (end - start < 245) out.emplace_back(list.substr(start, end - start));
    from = end;
  }
  return out;
}
