/*
 * Tests the rules that confine a request's file access to its sandbox. Path cleanup strips quotes,
 * backslashes and "." and ".." segments, and with no bound request every path passes. With a
 * request bound to the "shop" sandbox through SandboxBound, the tests cover which paths
 * CheckFileAccess accepts, how a refusal is written to the request's output, root mode, name
 * mapping in templates and the following of links. SetUp sets the current request and TearDown
 * clears it, so the binding exists only during each test's body.
 */
#include "base/sandbox_access.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/shop_sandbox.h"
#include "../support/work_folder.h"
#include "base/file_names.h"
#include "base/output_stream.h"
#include "base/path_cleanup.h"
#include "base/request_data.h"
#include "base/sandbox_folders.h"
#include "base/text_util.h"

TEST(SandboxAccess, PathCleanUp) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A dot before a slash is dropped, so "a./b" becomes "ab". The leading slash goes once ".."
  // climbs past it. A final ".." with nothing after it is kept as it stands.
  const Case cases[] = {
      {"a/b/../c", "a/c"},
      {"a/./b", "a/b"},
      {"a./b", "ab"},
      {"a//b///c", "a/b/c"},
      {"/x/\"quoted\"\\name", "/x/quotedname"},
      {"a/b/..//c", "a/c"},
      {"../x", "x"},
      {"/a/../../etc/passwd", "etc/passwd"},
      {"a/b/..", "a/b/.."},
      {"a/.hidden/../b", "a/b"},
      {"file.tpl", "file.tpl"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.in;
    CleanUpPath(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
  // A null pointer must be accepted without effect.
  CleanUpPath(static_cast<char*>(nullptr));
}

TEST(SandboxAccess, OutsideSandboxEverythingIsAllowed) {
  // With no current request there is no sandbox, so any path passes and nothing is reported.
  EXPECT_TRUE(CheckFileAccess("/etc/passwd", false, true));
  EXPECT_TRUE(CheckFileAccess("../x", true, false));
  EXPECT_EQ(SandboxFolder(), nullptr);
  EXPECT_EQ(SandboxWebFolder(), nullptr);
}

namespace {

// Binds a request to the sandbox "shop" (web folder /srv/web/shop/) for one
// test, in a fresh working folder that is the engine folder.
class SandboxBound : public ::testing::Test {
 protected:
  void SetUp() override {
    // folder_ is constructed before SetUp runs, so the engine folder found here is the scratch
    // working folder.
    engine_ = EngineFolder();
    FillShopSandbox(request_, engine_, "/srv/web/shop/pages/index.tmpl");
    request_.output = &output_;
    SetCurrentRequest(&request_);
  }
  void TearDown() override { SetCurrentRequest(nullptr); }

  WorkFolder folder_;
  std::string engine_;
  RequestData request_;
  OutputStream output_;
};

}  // namespace

TEST_F(SandboxBound, FileAccessIsConfinedToTheSandboxFolders) {
  struct Case {
    std::string path;
    bool relativeToTemplate;
    bool allowed;
  };
  // Matching is case-sensitive ("/SRV/WEB/Shop") and by whole component ("shopping"), and it runs
  // on the cleaned path, so a ".." leaving the sandbox is refused. Relative names outside
  // SandBoxes/shop or Globals are refused unless taken relative to the template.
  const Case cases[] = {
      {"/srv/web/shop/data/x.db", false, true},
      {"/SRV/WEB/Shop/x.db", false, false},
      {"/srv/web/shop", false, true},
      {"/srv/web/shop/" + std::string(5000, 'a'), false, false},
      {"SandBoxes/SHOP/Users.db", false, false},
      {"", false, false},
      {"/srv/web/shopping/x.db", false, false},
      {"/srv/web/other/x.db", false, false},
      {"SandBoxes/shop/Users.db", false, true},
      {"SandBoxes/Globals/header.inc", false, true},
      {"SandBoxes/other/Users.db", false, false},
      {"Users.db", false, false},
      {"/etc/passwd", false, false},
      {"SandBoxes/shop/../other/Users.db", false, false},
      {"SandBoxes/shop/../../../etc/passwd", false, false},
      {"../SandBoxes/shop/Users.db", false, false},
      {"SandBoxes/shop/./a/../b.db", false, true},
      {"/srv/web/shop/../other/x.db", false, false},
      {"data/x.db", true, true},
      {"../../other/x.db", true, false},
      {"/shop/x.db", true, true},
      {"^header.inc", true, true},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    // Each case starting with "SandBoxes/" is also checked with the engine folder prefixed, and it
    // must get the same verdict.
    if (path.rfind("SandBoxes/", 0) == 0 && c.path.find("../SandBoxes") == std::string::npos) {
      EXPECT_EQ(CheckFileAccess((engine_ + "/" + path).c_str(), false, false), c.allowed)
          << "absolute form of " << path;
    }
    EXPECT_EQ(CheckFileAccess(path.c_str(), c.relativeToTemplate, false), c.allowed) << path;
  }
  EXPECT_EQ(output_.GetSize(), 0u) << "nothing is written without the report flag";
}

TEST_F(SandboxBound, RefusalIsReportedWithTheLastComponent) {
  EXPECT_FALSE(CheckFileAccess("/etc/ssh/config", false, true));
  // A refusal names only the last path component, wrapped in asterisks.
  EXPECT_EQ(output_.Str(), "Vantix Sandbox security does not allow access to: */config*");
  output_.Reset();
  EXPECT_FALSE(CheckFileAccess("/etc/<b>x&y", false, true));
  // The component is escaped as HTML before it is written.
  EXPECT_EQ(output_.Str(), "Vantix Sandbox security does not allow access to: */&lt;b&gt;x&amp;y*");
  request_.output = nullptr;
  // With no output stream the refusal is still returned, with nothing written.
  EXPECT_FALSE(CheckFileAccess("/etc/passwd", false, true));
}

TEST_F(SandboxBound, RootModeKeepsFileAccessConfined) {
  EXPECT_STREQ(SandboxFolder(), (engine_ + "/SandBoxes/shop/").c_str());
  EXPECT_STREQ(SandboxWebFolder(), "/srv/web/shop/");
  // In root mode file checks stay confined, while SandboxFolder and SandboxWebFolder report null.
  request_.rootMode = 1;
  EXPECT_FALSE(CheckFileAccess("/etc/passwd", false, false)) << "pages run in root mode";
  EXPECT_EQ(SandboxFolder(), nullptr) << "look-ups still switch to the engine";
  EXPECT_EQ(SandboxWebFolder(), nullptr);
  request_.rootMode = 0;
  // Emptying the sandbox root ends the binding, so every path passes and nothing is reported, even
  // with the report flag.
  request_.sandbox.root[0] = '\0';
  EXPECT_TRUE(CheckFileAccess("/etc/passwd", false, true));
  EXPECT_EQ(output_.GetSize(), 0u);
}

TEST_F(SandboxBound, NamesInTemplatesResolveIntoTheSandbox) {
  // "^" names a file in the sandbox's Globals folder, and a leading "/" is taken under the sandbox
  // web folder.
  EXPECT_EQ(ResolveFileName("/srv/web/shop/index.tmpl", "^header.inc", "/srv/web"),
            engine_ + "/SandBoxes/shop/Globals/header.inc");
  EXPECT_EQ(ResolveFileName("/srv/web/shop/index.tmpl", "/x.tmpl", "/srv/web"),
            "/srv/web/shop/x.tmpl");
  std::string path = "/srv/web/shop/sub/PreParseScript";
  // A name under a subfolder of the web folder maps to the sandbox folder itself, and the "sub"
  // component is dropped.
  MapEngineTemplateName(path);
  EXPECT_EQ(path, engine_ + "/SandBoxes/shop/PreParseScript");
}

TEST_F(SandboxBound, LinksAreFollowedToWhereTheyLead) {
  std::filesystem::create_directories("SandBoxes/shop/data");
  std::filesystem::create_directories("SandBoxes/other");
  WorkFolder::Write("SandBoxes/other/keys.db", "secret");
  std::filesystem::create_directory_symlink(engine_ + "/SandBoxes/other", "SandBoxes/shop/data/up");
  std::filesystem::create_symlink(engine_ + "/SandBoxes/other/keys.db", "SandBoxes/shop/keys.db");
  std::filesystem::create_symlink(engine_ + "/SandBoxes/other/new.db", "SandBoxes/shop/new.db");
  // Links are resolved before the check. A folder link, a file link and a dangling link to a file
  // not yet made all lead into "other", so all three are refused.
  EXPECT_FALSE(CheckFileAccess("SandBoxes/shop/data/up/keys.db", false, false));
  EXPECT_FALSE(CheckFileAccess("SandBoxes/shop/keys.db", false, false)) << "a read through a link";
  EXPECT_FALSE(CheckFileAccess("SandBoxes/shop/new.db", false, false)) << "a create through one";
  std::string usable;
  // AccessiblePath returns the cleaned absolute path that passed the check, for the caller to
  // open.
  ASSERT_TRUE(AccessiblePath("SandBoxes/shop/data/../data/x.db", false, false, &usable));
  EXPECT_EQ(usable, engine_ + "/SandBoxes/shop/data/x.db") << "the path to open is the checked one";
}
