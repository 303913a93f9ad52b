/*
 * Tests the conversion tables: a byte table filled from name/value records, word conversion in its
 * match modes, and replacing the process-wide standard byte table while another thread reads it.
 */
#include "tags/shared/conversion_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Sets delimiters only when they are given, so nullptr keeps the default word separators.
std::string Words(const char* text, const std::vector<WordConversion>& records, WordMatchMode mode,
                  bool caseSensitive = false, const char* delimiters = nullptr) {
  WordConversionOptions options;
  options.mode = mode;
  options.caseSensitive = caseSensitive;
  if (delimiters) {
    options.hasDelimiters = true;
    options.delimiters = delimiters;
  }
  std::string out;
  ConvertWords(text, records, options, out);
  return out;
}

TEST(ConversionTable, ByteTableFromRecords) {
  ByteConversionTable table;
  table.ApplyRecord("%E9", "&eacute;");
  table.ApplyRecord("a", "%41+");  // decoded: "A "
  table.ApplyRecord("b", "one");
  table.ApplyRecord("b", "two");  // a later record replaces an earlier one
  table.ApplyRecord("", "ignored");
  table.ApplyRecord("%e9", "lower hex is not decoded");  // names '%'
  std::string out;
  // The input is six bytes: 0xE9, x, a, b, % and NUL. Bytes without a record (x and NUL) pass
  // unchanged, giving 8+1+2+3+24+1 = 39 output bytes.
  table.Convert(std::string("\xE9xab%\0", 6), out);
  EXPECT_EQ(out, std::string("&eacute;xA twolower hex is not decoded\0", 39));
}

TEST(ConversionTable, WordConversionRules) {
  const std::vector<WordConversion> catFirst = {{"cat", "dog"}, {"catalog", "list"}};
  const std::vector<WordConversion> catalogFirst = {{"catalog", "list"}, {"cat", "dog"}};
  EXPECT_EQ(Words("concat catalog", catFirst, WordMatchMode::kWholeWord), "concat list");
  // In any position the first matching record wins, so "cat" is replaced inside "concat" and
  // "catalog" before the longer record is tried.
  EXPECT_EQ(Words("concat catalog", catFirst, WordMatchMode::kAnyPosition), "condog dogalog");
  EXPECT_EQ(Words("concat catalog", catalogFirst, WordMatchMode::kWholeWord), "concat list");
  EXPECT_EQ(Words("cats", {{"cat", "x"}, {"cats", "y"}}, WordMatchMode::kWholeWord), "y");
  // The given delimiters replace the default ones: with only ",", "a cat" is one word, so only the
  // final "cat" matches.
  EXPECT_EQ(Words("a cat,cat", {{"cat", "x"}}, WordMatchMode::kWholeWord, false, ","), "a cat,x");
  EXPECT_EQ(Words("Cat cat", {{"cat", "x"}}, WordMatchMode::kWordStart, true), "Cat x");
  EXPECT_EQ(Words("Cat cat", {{"cat", "x"}}, WordMatchMode::kWordStart), "x x");
  // Inserted text is not scanned again, so each "a" becomes "aa" once; the empty key never
  // matches.
  EXPECT_EQ(Words("aaa", {{"a", "aa"}, {"", "never"}}, WordMatchMode::kAnyPosition), "aaaaaa");
}

TEST(ConversionTable, StandardTableIsReplacedWhole) {
  auto table = std::make_shared<ByteConversionTable>();
  table->ApplyRecord("x", "y");
  // Each conversion must see either the old table or the new one. ASSERT_TRUE here only leaves the
  // lambda.
  std::thread reader([] {
    for (int i = 0; i < 1000; ++i) {
      std::string out;
      StandardConversions()->Convert("x", out);
      ASSERT_TRUE(out == "x" || out == "y");
    }
  });
  PublishStandardConversions(table);
  reader.join();
  std::string out;
  StandardConversions()->Convert("x", out);
  EXPECT_EQ(out, "y");
  // Publishes an empty table so that later tests do not see x mapped to y.
  PublishStandardConversions(std::make_shared<ByteConversionTable>());
}

}  // namespace
