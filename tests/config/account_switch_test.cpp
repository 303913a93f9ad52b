/*
 * Checks that switching to an account that does not exist returns MissingAccount and logs nothing.
 * It also checks that reporting the missing account prints the preferences-file line to stdout,
 * writes advice naming the account and UnixUser to stderr, and passes two messages to the log
 * callback.
 */
#include "config/account_switch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Capture stores every message it is given, so the test can count and compare the logged lines.
std::vector<std::string> gLogged;
void Capture(const char* message) { gLogged.push_back(message); }

TEST(AccountSwitchTest, MissingAccountIsReportedNotSwitched) {
  gLogged.clear();
  EXPECT_EQ(SwitchAccount("no-such-account-vantix", Capture), AccountSwitchResult::MissingAccount);
  EXPECT_TRUE(gLogged.empty());

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReportMissingAccount("www", Capture);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "User ID is bad in Preferences file vantix.ini.\n");
  std::string advice = testing::internal::GetCapturedStderr();
  EXPECT_NE(advice.find("\"www\""), std::string::npos) << advice;
  EXPECT_NE(advice.find("UnixUser"), std::string::npos) << advice;
  ASSERT_EQ(gLogged.size(), 2u);
  EXPECT_EQ(gLogged[0], "User ID is bad in Preferences file. Expected File:");
  EXPECT_EQ(gLogged[1], "vantix.ini");
}

}  // namespace
