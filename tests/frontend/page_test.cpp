/*
 * Runs whole templates through ProcessPage with two test-only tags registered and checks how a
 * page ends when a tag throws: exhausted memory, a failed group check, a replacement response or a
 * standard exception, and what reaches the error and debug logs. Each test calls Run, which writes
 * the template into the work folder, fills a fresh RequestData with fixed credentials and resets
 * both output streams before processing. SetUp loads preferences and an error-message table;
 * TearDown unregisters the tags and clears the current request.
 */
#include "frontend/page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "../support/work_folder.h"
#include "base/cgi_parameters.h"
#include "base/output_stream.h"
#include "base/page_end.h"
#include "base/replacement_response.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "config/engine_prefs.h"
#include "engine/context.h"
#include "engine/tag_registry.h"

namespace {

constexpr const char kRawHead[] = "HTTP/1.0 302 Found\r\nLocation: /elsewhere";
constexpr const char kRawBody[] = "moved";

// [throw oom] and [throw checker] end the page as exhausted memory and a
// failed group check do, [throw raw] with the replacement response kRawHead,
// blank line, kRawBody; [throw std] throws a standard exception; [fill N]
// writes N bytes.
class CThrowContext : public CContext {
 public:
  using CContext::CContext;
  // Without an output stream the tag returns the text position untouched, so it throws only when
  // it produces output; any argument other than std, oom or raw reaches the failed-check throw.
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    if (!output) return text;
    const char* what = Params()->GetText();
    if (TextCompare(what, "std") == 0) throw std::runtime_error("boom");
    if (TextCompare(what, "oom") == 0) throw PageEnd::OutOfMemory();
    if (TextCompare(what, "raw") == 0) {
      auto response = std::make_unique<OutputStream>(64);
      response->WriteText((std::string(kRawHead) + "\r\n\r\n" + kRawBody).c_str());
      ThrowReplacementResponse(std::move(response));
    }
    throw PageEnd::CheckerFailed();
  }
};
class CFillContext : public CContext {
 public:
  using CContext::CContext;
  const char* Run(const char* text, OutputStream* output, CContext*) override {
    // The leading integer of the tag argument is the byte count, so [fill 950001] writes 950001
    // 'x' characters.
    if (output) output->Write(std::string(LeadingInt(Params()->GetText()), 'x'));
    return text;
  }
};

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The LowRAM entry supplies the "[out of memory]" text that the tests expect when memory runs
    // out.
    WorkFolder::Write("ErrorMessages.db", "Name\tMessage\nLowRAM\t[out of memory]\n");
    prefs_.LoadPrefs();
    RegisterTag("THROW", MakeTag<CThrowContext>);
    RegisterTag("FILL", MakeTag<CFillContext>);
  }
  void TearDown() override {
    UnregisterTag("THROW");
    UnregisterTag("FILL");
    SetCurrentRequest(nullptr);
  }
  // Runs `page` as the requested template with the query `form`.
  void Run(const std::string& page, const char* form = "") {
    // The marker is part of the template text, which is why expected bodies begin with it.
    WorkFolder::Write("page.html", "HAS_VANTIX_TAGS " + page);
    request_ = std::make_unique<RequestData>();
    std::string path = (folder_.Path() / "page.html").string();
    BoundedCopy(request_->physicalPath, path.c_str(), kPathMax);
    // Fixed credentials let the logging tests check that "s3cret" never reaches a log.
    BoundedCopy(request_->password, "s3cret", kCredentialMax);
    BoundedCopy(request_->username, "ann", kCredentialMax);
    request_->formArgs->Parse(form, false);
    body_.Reset();
    headers_.Reset();
    ProcessPage(request_.get(), &body_, &headers_);
  }

  WorkFolder folder_;
  EnginePrefs prefs_;
  std::unique_ptr<RequestData> request_;
  OutputStream body_{16384};
  OutputStream headers_{256};
};

TEST_F(PageTest, OutOfMemoryAndFailedCheckEndThePage) {
  Run("before [throw checker] after");
  EXPECT_EQ(body_.Str(), "HAS_VANTIX_TAGS before ");
  EXPECT_EQ(headers_.Str(), "HTTP/1.0 200 OK");  // no header lines after an exception

  Run("before [throw oom] after");
  EXPECT_EQ(body_.Str(), "HAS_VANTIX_TAGS before [out of memory]");

  // Past some body size the exhausted-memory end replaces the whole body, marker included, with
  // the message; at 949980 bytes the body keeps the 16 marker bytes, the fill and the 15-byte
  // message.
  Run("[fill 950001][throw oom]");
  EXPECT_EQ(body_.Str(), "[out of memory]");
  Run("[fill 949980][throw oom]");
  EXPECT_EQ(body_.GetSize(), 16u + 949980u + 15u);
}

TEST_F(PageTest, ReplacedResponseFromInsideNestedTagsIsTheWholeResponse) {
  Run("[setcookie name=a&value=b]before [uppercase]up [loop start=1&end=3]n[showif 1=1]"
      "[throw raw][/showif][/loop][/uppercase] after");
  // Headers from setcookie and the default status line are dropped; the raw head is the entire
  // header output.
  EXPECT_EQ(headers_.Str(), kRawHead);  // no default headers, no cookie
  EXPECT_EQ(body_.Str(), kRawBody);
}

// The group checker must not let the page go on unchecked, nor end it in any
// other way than by its answer or as a failed check: exhausted memory inside
// the checker gives no "LowRAM" report and a standard exception is not logged.
TEST_F(PageTest, GroupCheckerEndsThePageByItsAnswerOrAsAFailedCheck) {
  const struct {
    const char* checker;
    const char* head;
    const char* body;
  } cases[] = {
      {"[throw raw]", kRawHead, kRawBody},
      {"[throw oom]", "HTTP/1.0 200 OK", "HAS_VANTIX_TAGS before "},
      {"[throw std]", "HTTP/1.0 200 OK", "HAS_VANTIX_TAGS before "},
  };
  for (const auto& c : cases) {
    // Caches are flushed so each round reads the checker file just written.
    WorkFolder::FlushCaches();
    WorkFolder::Write("MultiGroupChecker", c.checker);
    Run("before [protect admin] after");
    EXPECT_EQ(headers_.Str(), c.head) << c.checker;
    EXPECT_EQ(body_.Str(), c.body) << c.checker;
  }
  EXPECT_EQ(WorkFolder::Read("ErrorLog.txt"), "");
}

TEST_F(PageTest, UnknownExceptionsAreLoggedWithoutPasswords) {
  Run("before [throw std] after", "user=ann&password=hunter2&x=1");
  EXPECT_EQ(body_.Str(), "HAS_VANTIX_TAGS before ");
  std::string log = WorkFolder::Read("ErrorLog.txt");
  EXPECT_EQ(log.rfind("Unknown Exception @ ", 0), 0u) << log;
  EXPECT_NE(log.find("\tusername:ann\n\tpassword:********\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tAll Args: user=ann&password=********&x=1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  // The log also records the path arguments, which page processing sets to SHOWPAGE.
  EXPECT_NE(log.find("\tpathArgs:SHOWPAGE\n"), std::string::npos) << log;
}

TEST_F(PageTest, DebugLogStartsOnceThenWritesMaskedLines) {
  prefs_.SetPref("DebugLevel", "1");
  Run("one", "password=hunter2");
  // The first run with debugging on writes only the start line; a request line appears from the
  // second run on.
  EXPECT_EQ(WorkFolder::Read("vantix.debug"), "Starting\n");
  Run("two", "password=hunter2&a=b");
  std::string log = WorkFolder::Read("vantix.debug");
  std::string line = log.substr(std::string("Starting\n").size());
  EXPECT_NE(line.find("\tann\t********\t"), std::string::npos) << line;
  EXPECT_NE(line.find("\tpassword=********&a=b\t"), std::string::npos) << line;
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(line.back(), '\n');
}

}  // namespace
