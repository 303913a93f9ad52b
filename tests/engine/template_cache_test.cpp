/*
 * Checks how the template cache reloads, shares and refuses template files, each test working in a
 * fresh folder whose preferences it sets. Read() takes a TemplateLocker, fetches by full path and
 * turns a null result into "(null)". Change() rewrites a file and moves its timestamp an hour back
 * so that a reload can see the change. The CacheTemplates and CheckTemplateInterval preferences
 * decide whether a read looks at the disk again.
 */
#include "engine/template_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../support/scoped_prefs.h"

namespace {

class TemplateCacheTest : public ::testing::Test {
 protected:
  // Rewrites a template with a clearly different modification time.
  void Change(const std::string& path, const std::string& text) {
    // Setting the time an hour before the old one makes it differ even when the rewrite lands
    // within the same second or file times are coarse.
    auto before = std::filesystem::last_write_time(path);
    prefs_.WriteFile(std::filesystem::path(path).filename().string(), text);
    std::filesystem::last_write_time(path, before - std::chrono::hours(1));
  }

  std::string Read(const std::string& path) {
    // The locker holds the item only until Read returns; building the returned std::string copies
    // the text out first.
    TemplateLocker holder(cache_);
    const char* text = GetTemplateByPath(holder, path.c_str());
    return text ? text : "(null)";
  }

  // Declared before the cache, so the preferences are loaded first and outlive the cache, since
  // members are built in order and destroyed in reverse.
  ScopedPrefs prefs_;
  TemplateCache cache_{10};
};

TEST_F(TemplateCacheTest, CacheTemplatesOffRereadsAtEveryUse) {
  std::string path = prefs_.WriteFile("page.tpl", "one");
  prefs_.Set("CacheTemplates", "F");
  prefs_.Set("CheckTemplateInterval", "1000");
  EXPECT_EQ(Read(path), "one");
  Change(path, "two");
  EXPECT_EQ(Read(path), "two");
}

TEST_F(TemplateCacheTest, CacheTemplatesOnChecksTheFileAfterTheInterval) {
  std::string path = prefs_.WriteFile("page.tpl", "one");
  // Lowercase "f" and "yes" are expected to keep caching on like "T", unlike the "F" of the test
  // above; rewriting with "one" and FlushAll give each pass a fresh item.
  for (const char* on : {"T", "f", "yes"}) {
    SCOPED_TRACE(on);
    prefs_.Set("CacheTemplates", on);
    prefs_.Set("CheckTemplateInterval", "1000");
    Change(path, "one");
    cache_.FlushAll();
    EXPECT_EQ(Read(path), "one");
    Change(path, "two");
    EXPECT_EQ(Read(path), "one") << "within the interval the file is not looked at";
    // An interval of -1 lets the very next read look at the file again.
    prefs_.Set("CheckTemplateInterval", "-1");
    EXPECT_EQ(Read(path), "two");
  }
}

TEST_F(TemplateCacheTest, UnreadableIntervalMeansTwoSeconds) {
  std::string path = prefs_.WriteFile("page.tpl", "one");
  prefs_.Set("CacheTemplates", "T");
  prefs_.Set("CheckTemplateInterval", "soon");
  EXPECT_EQ(Read(path), "one");
  Change(path, "two");
  EXPECT_EQ(Read(path), "one");
}

TEST_F(TemplateCacheTest, TemplateInUseIsNotReloaded) {
  std::string path = prefs_.WriteFile("page.tpl", "one");
  prefs_.Set("CacheTemplates", "F");
  TemplateLocker first(cache_);
  const char* held = GetTemplateByPath(first, path.c_str());
  ASSERT_STREQ(held, "one");
  // A held item is not replaced even with caching off: another read and the held pointer both keep
  // "one" until ReturnItem lets the next read load "two".
  Change(path, "two");
  EXPECT_EQ(Read(path), "one");
  EXPECT_STREQ(held, "one");
  first.ReturnItem();
  EXPECT_EQ(Read(path), "two");
}

TEST_F(TemplateCacheTest, SpellingsDifferingInCaseShareOneItem) {
  std::string path = prefs_.WriteFile("Page.tpl", "one");
  prefs_.Set("CacheTemplates", "T");
  prefs_.Set("CheckTemplateInterval", "1000");
  TemplateLocker a(cache_), b(cache_);
  std::string upper = prefs_.Folder().string() + "/PAGE.TPL";
  const char* first = GetTemplateByPath(a, path.c_str());
  // The path is looked up ignoring case, so both spellings return the same text pointer and the
  // cache holds a single item.
  EXPECT_EQ(GetTemplateByPath(b, upper.c_str()), first);
  EXPECT_EQ(cache_.ItemCount(), 1);
}

TEST_F(TemplateCacheTest, MissingFileGivesNullAndIsNotCached) {
  TemplateLocker holder(cache_);
  TemplateOpenParameters params;
  String missing((prefs_.Folder() / "nothing.tpl").c_str());
  // A missing file gives null with the unreadable result code and leaves no cached entry; an empty
  // path also gives null.
  EXPECT_EQ(holder.GetItemAndLock(missing, &params, RwLock::kRead), nullptr);
  EXPECT_EQ(params.resultCode, kTemplateUnreadable);
  EXPECT_EQ(cache_.ItemCount(), 0);
  EXPECT_EQ(GetTemplateByPath(holder, ""), nullptr);
}

TEST_F(TemplateCacheTest, OnlyRegularFilesAreTemplates) {
  std::string fifo = (prefs_.Folder() / "pipe.tpl").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A pipe, a device and a folder are not regular files; none of them gives text and none stays in
  // the cache.
  for (const std::string& path : {fifo, std::string("/dev/zero"), prefs_.Folder().string()}) {
    TemplateLocker holder(cache_);
    EXPECT_EQ(GetTemplateByPath(holder, path.c_str()), nullptr) << path;
  }
  EXPECT_EQ(cache_.ItemCount(), 0);
}

TEST_F(TemplateCacheTest, TextKeepsNulBytesUnlessZapped) {
  std::string path = prefs_.WriteFile("nul.tpl", std::string("a\0b", 3));
  prefs_.Set("CacheTemplates", "F");
  TemplateLocker holder(cache_);
  TemplateOpenParameters params;
  TemplateItem* item = holder.GetItemAndLock(String(path.c_str()), &params, RwLock::kRead);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::string(item->Text(), item->Size()), std::string("a\0b", 3));
  // The item is returned first, since a held item would not be reloaded under the new ZapNulls
  // setting, which here turns the NUL into a blank.
  holder.ReturnItem();
  prefs_.Set("ZapNulls", "1");
  EXPECT_EQ(Read(path), "a b");
}

TEST_F(TemplateCacheTest, NamesResolveAgainstTheIncludingTemplate) {
  prefs_.WriteFile("site/sub/part.inc", "part");
  prefs_.WriteFile("Globals/header.inc", "header");
  prefs_.WriteFile("PreParseScript", "engine script");
  prefs_.WriteFile("site/PreParseScript", "site script");
  std::string base = (prefs_.Folder() / "site/page.tpl").string();
  std::string root = (prefs_.Folder() / "site").string();
  struct Case {
    const char* name;
    const char* text;
  };
  // Plain names resolve against the including template's folder, a leading "/" against the given
  // root, "^" against the Globals folder, PreParseScript against the working folder rather than
  // the site copy, and an absent file gives null.
  const Case cases[] = {
      {"sub/part.inc", "part"},  {"/sub/part.inc", "part"},
      {"^header.inc", "header"}, {"PreParseScript", "engine script"},
      {"missing.inc", nullptr},
  };
  for (const Case& c : cases) {
    TemplateLocker holder(cache_);
    const char* text = GetTemplate(holder, base.c_str(), c.name, root.c_str());
    if (c.text) {
      EXPECT_STREQ(text, c.text) << c.name;
    } else {
      EXPECT_EQ(text, nullptr) << c.name;
    }
  }
  TemplateLocker holder(cache_);
  EXPECT_STREQ(GetEngineTemplate(holder, "PreParseScript"), "engine script");
}

}  // namespace
