/*
 * Tests ReportError and ReportPageTextError against a messages table written into a work folder. A
 * message is looked up by name, interpreted in the page's context and written to the output. Each
 * report is also recorded in the request's lastError as name and parameters joined by " | ",
 * whether or not it is shown. The fixture makes its request current and registers RECORDERROR, so
 * that an error template's interpreted text can be inspected; TearDown undoes both.
 */
#include "engine/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_page.h"
#include "../support/work_folder.h"
#include "base/output_stream.h"
#include "base/request_data.h"
#include "base/text_util.h"
#include "config/engine_prefs.h"
#include "engine/interpreter.h"
#include "engine/tag_registry.h"

namespace {

// A tag whose interpreted body is recorded: lets an error template show what
// it was given, since its own output is discarded.
std::vector<std::string> gRecorded;
class CRecordContext : public CContext {
 public:
  using CContext::CContext;
  // With no output (a skipped body) the base Run handles the text. Otherwise the body is
  // interpreted into a local stream and only recorded, so nothing reaches the caller's output.
  const char* Run(const char* text, OutputStream* output, CContext* caller) override {
    if (!output) return CContext::Run(text, output, caller);
    OutputStream body(64);
    const char* next = Interpret(this, text, &body, caller);
    gRecorded.push_back(body.Str());
    return next;
  }
};

// RequiredField reads [command], which resolves to the SHOWPAGE path arguments set in SetUp.
// Looping carries a stray closing comment tag, used to show that an error raised while
// interpreting a message is dropped.
constexpr const char* kMessages =
    "Name\tMessage\n"
    "TemplateNotFound\t[param1] not found\n"
    "RequiredField\tPlease fill in [param1] ([command])\n"
    "Looping\tagain [/!]\n";

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WorkFolder::Write("ErrorMessages.db", kMessages);
    prefs_.LoadPrefs();
    request_.lastError = new OutputStream(64);
    BoundedCopy(request_.pathArgs, "SHOWPAGE", kPathArgsMax);
    BoundedCopy(request_.physicalPath, "/site/x.tpl", kPathMax);
    page_.Top()->request = &request_;
    SetCurrentRequest(&request_);
    // The tag is registered for each test and removed in TearDown, so it is not visible outside
    // this fixture.
    RegisterTag("RECORDERROR", MakeTag<CRecordContext>);
    gRecorded.clear();
  }
  void TearDown() override {
    UnregisterTag("RECORDERROR");
    SetCurrentRequest(nullptr);
  }
  std::string Report(const char* name, const char* p1 = "") {
    OutputStream out(64);
    ReportError(page_.Top(), &out, name, p1);
    return out.Str();
  }
  std::string LastError() { return request_.lastError->Str(); }

  WorkFolder folder_;
  EnginePrefs prefs_;
  RequestData request_;
  TestPage page_;
};

TEST_F(ErrorReportTest, MessagesComeFromTheTableAndAreInterpreted) {
  EXPECT_EQ(Report("TemplateNotFound", "/x.tpl"), "/x.tpl not found");
  EXPECT_EQ(LastError(), "TemplateNotFound | /x.tpl |  |  | ");
  EXPECT_EQ(Report("RequiredField", "email"), "Please fill in email (SHOWPAGE)");
  // A name that has no row falls back to built-in text listing the name and then the parameters,
  // each followed by <br>.
  EXPECT_EQ(Report("NoSuchError", "a"),
            "An unknown error occurred:<br>NoSuchError<br>a<br><br><br>");
}

TEST_F(ErrorReportTest, MissingTableGivesBuiltInText) {
  std::filesystem::remove("ErrorMessages.db");
  // Without the table, the shown text equals ErrorText for the same name and parameter.
  EXPECT_EQ(Report("RequiredField", "email"), ErrorText("RequiredField", "email"));
}

TEST_F(ErrorReportTest, HiddenErrorsAreStillRecorded) {
  prefs_.SetPref("DisplayError", "0");
  // DisplayError 0 hides the message but lastError is still written; the same holds below for
  // suppressErrors on the context and for a null output.
  EXPECT_EQ(Report("TemplateNotFound", "/y.tpl"), "");
  EXPECT_EQ(LastError(), "TemplateNotFound | /y.tpl |  |  | ");

  prefs_.SetPref("DisplayError", "1");
  page_.Top()->suppressErrors = true;
  EXPECT_EQ(Report("RequiredField", "b"), "");
  EXPECT_EQ(LastError(), "RequiredField | b |  |  | ");

  OutputStream* none = nullptr;
  ReportError(page_.Top(), none, "TemplateNotFound", "c");
  EXPECT_EQ(LastError(), "TemplateNotFound | c |  |  | ");
}

TEST_F(ErrorReportTest, ErrorTemplateSeesEveryLoggedError) {
  WorkFolder::Write("ErrorTemplate",
                    "[recorderror][errormessage]|[param1]|[template][/recorderror]");
  // With LogError on and an ErrorTemplate file, the template runs for every report, even one
  // hidden by DisplayError 0. It sees the interpreted message, param1, and the request's
  // physicalPath as [template].
  prefs_.SetPref("LogError", "1");
  EXPECT_EQ(Report("TemplateNotFound", "/x.tpl"), "/x.tpl not found");
  prefs_.SetPref("DisplayError", "0");
  EXPECT_EQ(Report("RequiredField", "email"), "");
  EXPECT_EQ(gRecorded,
            (std::vector<std::string>{"/x.tpl not found|/x.tpl|/site/x.tpl",
                                      "Please fill in email (SHOWPAGE)|email|/site/x.tpl"}));
}

// A message built whole by its reporter is shown as it is, in the table's
// message, the built-in text and the error template alike; the second
// parameter is still escaped.
TEST_F(ErrorReportTest, PageTextParameterKeepsItsMarkup) {
  WorkFolder::Write("ErrorTemplate", "[recorderror][param1]|[param2][/recorderror]");
  prefs_.SetPref("LogError", "1");
  auto report = [&](const char* name) {
    OutputStream out(64);
    // The first parameter is used unescaped. The second is turned into entities where it is
    // displayed and in the template, but lastError keeps it raw.
    ReportPageTextError(page_.Top(), &out, name, "a &quot;b&quot;<br>c", "<d>");
    return out.Str();
  };
  EXPECT_EQ(report("TemplateNotFound"), "a &quot;b&quot;<br>c not found");
  EXPECT_EQ(
      report("NoSuchError"),
      "An unknown error occurred:<br>NoSuchError<br>a &quot;b&quot;<br>c<br>&lt;d&gt;<br><br>");
  EXPECT_EQ(LastError(), "NoSuchError | a &quot;b&quot;<br>c | <d> |  | ");
  EXPECT_EQ(gRecorded, (std::vector<std::string>{"a &quot;b&quot;<br>c|&lt;d&gt;",
                                                 "a &quot;b&quot;<br>c|&lt;d&gt;"}));
}

TEST_F(ErrorReportTest, ErrorsInsideMessagesAndTemplateAreDropped) {
  // Neither the stray [/!] in the template nor the one in the Looping message produces a further
  // report. The message's [/!] is shown as text, and the template is recorded only once.
  WorkFolder::Write("ErrorTemplate", "[recorderror]logged[/recorderror][/!]");
  prefs_.SetPref("LogError", "1");
  EXPECT_EQ(Report("Looping"), "again [/!]");
  EXPECT_EQ(gRecorded, std::vector<std::string>{"logged"});
}

}  // namespace
