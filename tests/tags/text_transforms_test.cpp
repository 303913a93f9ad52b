/*
 * Checks the text helpers the tags share: ASCII-only case changes and capitalizing, HTML escaping
 * for input values, markup removal, taking the part between two markers, picking characters by
 * position with optional trimming, counting and splitting words, bolding matched words, finding a
 * substring's position and finding where UTF-8 characters start. Each helper is called directly on
 * fixed input with no page or interpreter involved. Positions returned to the caller count from 1,
 * with 0 meaning not found.
 */
#include "tags/shared/text_transforms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the string by value so each call works on its own copy.
std::string Capitalize(std::string text) {
  CapitalizeBytes(text.data(), text.size());
  return text;
}

// Capitalizing starts a word after a hyphen, a space or a digit ("1st" gives "1St") but not after
// an apostrophe ("o'neil" gives "O'neil"), and lowers every other letter ("McDONALD" gives
// "Mcdonald").
TEST(TextTransforms, CaseConversionIsAsciiOnly) {
  std::string text = "abc\xE9\xC9XYZ";
  UpperCaseBytes(text.data(), text.size());
  EXPECT_EQ(text, "ABC\xE9\xC9XYZ");
  LowerCaseBytes(text.data(), text.size());
  EXPECT_EQ(text, "abc\xE9\xC9xyz");
  const std::pair<const char*, const char*> cases[] = {
      {"HELLO wORLD", "Hello World"}, {"o'neil", "O'neil"},     {"don't", "Don't"},
      {"jean-luc", "Jean-Luc"},       {"McDONALD", "Mcdonald"}, {"1st 3com", "1St 3Com"},
      {"\xE9t\xE9", "\xE9T\xE9"},  // bytes from 0x80 up are not letters and keep the flag
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Capitalize(in), out) << in;
}

// Besides the five HTML characters, byte 0x0B is written as CR and byte 0x1D as a tab, as the
// expected string shows.
TEST(TextTransforms, InputEscapesEveryActiveByte) {
  std::string out;
  AppendInputEscaped("<a href=\"x\" title='y'>&\x0B\x1D", out);
  EXPECT_EQ(out, "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;\r\t");
}

// An opener followed by another opener before any closer stays as text, so in "a < b <i>c" only
// "<i>" is replaced; an opener never closed is dropped with the rest of the text ("keep<open"
// gives "keep").
TEST(TextTransforms, RemovesMarkup) {
  const struct {
    const char* text;
    char open, close;
    const char* replace;
    const char* expected;
  } cases[] = {
      {"a<b>c</b>d", '<', '>', "", "acd"},
      {"a < b <i>c", '<', '>', "|", "a < b |c"},
      {"keep<open", '<', '>', "", "keep"},
      {"x[if a]y[/if]", '[', ']', "", "xy"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendWithoutMarkup(c.text, c.open, c.close, c.replace, out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

// The start marker matches ignoring case, a start marker that is not found means from the
// beginning ("zz" gives "ab"), and empty markers give the whole text.
TEST(TextTransforms, MiddleTakesTheFirstStartAndTheLastEnd) {
  EXPECT_EQ(MiddlePart("x<b>a</b>b</b>", "<b>", "</b>"), "a</b>b");
  EXPECT_EQ(MiddlePart("x<B>a</B>", "<b>", "</b>"), "a");
  EXPECT_EQ(MiddlePart("abc", "zz", "c"), "ab");
  EXPECT_EQ(MiddlePart("abc", "", ""), "abc");
  EXPECT_EQ(MiddlePart("</b>x<b>y", "<b>", "</b>"), "y");  // an end before the start is not used
}

// Positions count from 1 and include both ends (2 to 4 of "abcdef" is "bcd"); swapped ends give
// the same, fromEnd counts back from the last character, a start past the end with no end gives
// the last character, and trimming happens before positions are applied.
TEST(TextTransforms, GetCharsPositions) {
  const struct {
    const char* text;
    TrimMode trim;
    long start, end;
    bool hasEnd, fromEnd;
    const char* expected;
  } cases[] = {
      {"abcdef", TrimMode::kNone, 2, 4, true, false, "bcd"},
      {"abcdef", TrimMode::kNone, 4, 2, true, false, "bcd"},
      {"abcdef", TrimMode::kNone, 1, 3, true, true, "def"},
      {"abc", TrimMode::kNone, 20, 0, false, false, "c"},
      {"abc", TrimMode::kNone, 0, 0, false, false, "abc"},
      {" \t\n ", TrimMode::kBoth, 1, 0, false, false, ""},
      {"  ab  ", TrimMode::kLeft, 1, 0, false, false, "ab  "},
      {"  ab  ", TrimMode::kRight, 1, 0, false, false, "  ab"},
      {"abc", TrimMode::kNone, 5, 7, true, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharsBetween(c.text, c.trim, c.start, c.end, c.hasEnd, c.fromEnd), c.expected)
        << c.text << " " << c.start << " " << c.end;
  }
  // Leading spaces are skipped and the mode word must stand whole, so "LEFTISH" is kNone.
  EXPECT_EQ(ReadTrimMode(" both x"), TrimMode::kBoth);
  EXPECT_EQ(ReadTrimMode("LEFTISH"), TrimMode::kNone);
}

// Runs of separators count as one break. With the last argument true and no separators given, tabs
// split fields and keep empty ones, and CRLF or LFCR is one break; "a\t\tb\r\nc\n\rd\t" gives a,
// an empty field, b, c and d at offset 9, with the final tab adding no sixth field.
TEST(TextTransforms, CountsAndSplitsWords) {
  EXPECT_EQ(CountWords(",,a,,b,,", " ,"), 2);
  EXPECT_EQ(CountWords("", " ,"), 0);
  EXPECT_EQ(SplitWords("a,,b", " ,.", false).size(), 2u);
  auto fields = SplitWords("a\t\tb\r\nc\n\rd\t", "", true);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[1].length, 0u);
  EXPECT_EQ(fields[4].offset, 9u);  // after LF CR
}

// Matching ignores case and finds words inside longer words, and when matches overlap the earlier
// one wins ("abc,bcd" on "abcd" bolds only abc).
TEST(TextTransforms, BoldWords) {
  const struct {
    const char* text;
    const char* words;
    const char* expected;
  } cases[] = {
      {"foofoo", "foo", "<b>foo</b>foo"},
      {"FOO bar", "foo", "<b>FOO</b> bar"},
      {"concatenate cat", "cat", "con<b>cat</b>enate <b>cat</b>"},
      {"abcd", "abc,bcd", "<b>abc</b>d"},
      {"plain", "", "plain"},
      // A match inside a longer one is dropped; one after it that still
      // overlaps the longer one must not be written again.
      {"abcdefghijkl", "abcdefghij,c,fghijkl", "<b>abcdefghij</b>kl"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendBoldWords(c.text, c.words, out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

// The third and fourth arguments give a start position, the fifth searches from the end, and the
// sixth makes case matter ("BC" is then not found and 0 comes back); a search text longer than the
// text gives 0.
TEST(TextTransforms, FindStringPositions) {
  EXPECT_EQ(FindStringPosition("abcabc", "bc", false, 0, false, false), 2);
  EXPECT_EQ(FindStringPosition("abcabc", "bc", true, 3, false, false), 5);
  EXPECT_EQ(FindStringPosition("abcabc", "bc", false, 0, true, false), 5);
  EXPECT_EQ(FindStringPosition("abcabc", "bc", true, 4, true, false), 2);
  EXPECT_EQ(FindStringPosition("ab", "abc", false, 0, false, false), 0);
  EXPECT_EQ(FindStringPosition("abcabc", "BC", false, 0, false, true), 0);
  EXPECT_EQ(FindStringPosition("abcabc", "BC", false, 0, false, false), 2);
  EXPECT_EQ(FindStringPosition("abcabc", "bc", true, 1, true, false), 0);
}

// Lead bytes at offsets 1 and 3 start sequences of two and three bytes, and the lone byte at
// offset 6 counts as a character of its own.
TEST(TextTransforms, CharactersKeepUtf8SequencesWhole) {
  std::string text = "a\xC3\xA9\xE2\x82\xAC\x80z";
  std::vector<std::size_t> starts = CharacterStarts(text);
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 3, 6, 7}));
}

}  // namespace
