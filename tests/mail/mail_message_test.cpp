/*
 * Tests how a queued mail text is parsed. ParseQueueText takes the sender and recipients from
 * header names that start a line, in any case, up to the first blank line; it also drops Bcc lines
 * from the text and reports format errors. MailAddresses extracts bare addresses, and SmtpDataText
 * rewrites line ends and leading dots for sending.
 */
#include "mail/mail_message.h"

#include <gtest/gtest.h>

#include "mail/smtp_client.h"

namespace {

TEST(MailMessage, EnvelopeFromHeaderNamesAtLineStartOnly) {
  MailMessage m = ParseQueueText(
      "Reply-To: trap@x.org\nto: Ann <ann@x.org>, bob@y.org\nFROM: me@z.org\n"
      "bcc: hidden@x.org\nCc: carl@x.org\nBCC: second@x.org\nsubject: Cc: no@x.org\n\n"
      "Bcc: body@x.org stays\n");
  EXPECT_EQ(m.formatError, 0);
  EXPECT_EQ(m.from, "me@z.org");
  // Recipients come in the order To, then Cc, then both Bcc entries, whatever the header order.
  // The "Cc:" inside the subject and the Bcc line in the body are ignored because they don't start
  // a header line.
  EXPECT_EQ(m.recipients, "Ann <ann@x.org>, bob@y.org, carl@x.org, hidden@x.org, second@x.org");
  EXPECT_EQ(m.text,
            "Reply-To: trap@x.org\nto: Ann <ann@x.org>, bob@y.org\nFROM: me@z.org\n"
            "Cc: carl@x.org\nsubject: Cc: no@x.org\n\nBcc: body@x.org stays\n");
}

TEST(MailMessage, FormatFailures) {
  // -1 means no blank line ends the headers. A text with a sender but no recipient gives 150,
  // while a Bcc alone is enough.
  EXPECT_EQ(ParseQueueText("to: a@b.c\nbody without a blank line").formatError, -1);
  EXPECT_EQ(ParseQueueText("from: a@b.c\nsubject: x\n\nbody").formatError, 150);
  EXPECT_EQ(ParseQueueText("bcc: a@b.c\n\nbody").formatError, 0);
}

TEST(MailMessage, Addresses) {
  struct Case {
    const char* list;
    std::vector<std::string> addresses;
  } cases[] = {
      {"Ann Smith <ann@x.org>, bob@y.org", {"ann@x.org", "bob@y.org"}},
      {"bob@y.org (Bob), (c) carl@z.org", {"bob@y.org", "carl@z.org"}},
      {"no address here", {}},
      {"a@b\r\nRCPT TO:<evil@x>", {"a@b", "evil@x"}},
  };
  // In the last case, a CR LF inside the list does not hide the second address; it comes back as
  // an entry of its own.
  for (const Case& c : cases) EXPECT_EQ(MailAddresses(c.list), c.addresses) << c.list;
  // A 256-character address yields no address at all.
  EXPECT_TRUE(MailAddresses(std::string(250, 'a') + "@x.org").empty());
}

TEST(MailMessage, DataTextEndsLinesWithCrLfAndStuffsDots) {
  struct Case {
    const char* text;
    const char* sent;
  } cases[] = {
      {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
      {".\nQUIT\n", "..\r\nQUIT\r\n"},
      {"x\n.hidden\n..", "x\r\n..hidden\r\n..."},
      {"a.b\n", "a.b\r\n"},
  };
  // A lone CR, a lone LF and CRLF each count as one line end. A line starting with a dot gets one
  // more, so a line holding only "." cannot end the DATA phase early.
  for (const Case& c : cases) EXPECT_EQ(SmtpDataText(c.text), c.sent) << c.text;
  std::string date = SmtpDateHeader();
  EXPECT_EQ(date.rfind("Date: ", 0), 0u);
  EXPECT_EQ(date.substr(date.size() - 2), "\r\n");
}

}  // namespace
