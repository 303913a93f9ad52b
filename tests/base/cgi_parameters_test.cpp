/*
 * Tests CgiParameters on several inputs: query strings, attribute-style name="value" lists,
 * multipart bodies, cookies and header blocks. It also covers lookups, accumulated text, clearing
 * and copying, and the URL coding helpers. EntriesOf turns a set into name/value pairs read by
 * index with explicit lengths, so values with embedded zero bytes compare whole.
 */
#include "base/cgi_parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/output_stream.h"

using namespace std::string_literals;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const CgiParameters& set) {
  Entries out;
  for (int i = 0; i < set.GetCount(); ++i) {
    std::int64_t len = 0;
    // The length comes from GetValue rather than strlen, because multipart values may hold zero
    // bytes.
    const char* v = set.GetValue(i, &len);
    out.emplace_back(set.GetName(i), std::string(v, static_cast<std::size_t>(len)));
  }
  return out;
}

struct ParseCase {
  const char* text;
  bool attributes;
  Entries expected;
};

}  // namespace

TEST(CGIParameters, ParsesTextsOfBothSyntaxes) {
  // Query cases: a bare name followed by & gets an empty value, but one at the end is dropped.
  // Uppercase %XX is decoded while lowercase hex and malformed escapes stay as written, and %00
  // ends the value. Attribute cases: quoted values drop their quotes and backslash escapes, an
  // unquoted value drops the entry, and an unclosed quote runs to the end.
  const ParseCase cases[] = {
      {"a=1&b=2&a=3", false, {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"a&b=2", false, {{"a", ""}, {"b", "2"}}},
      {"b=2&a", false, {{"b", "2"}}},
      {"&&x=1&&", false, {{"x", "1"}}},
      {"=x", false, {{"", "x"}}},
      {"x=%41%2f", false, {{"x", "A%2f"}}},
      {"x=a+b%26c", false, {{"x", "a b&c"}}},
      {"x=%4", false, {{"x", "%4"}}},
      {"x=%zz%", false, {{"x", "%zz%"}}},
      {"x=a%00b", false, {{"x", "a"}}},
      {"n%41me=1", false, {{"nAme", "1"}}},
      {"", false, {}},
      {"a=\"1\" b=\"two words\"", true, {{"a", "1"}, {"b", "two words"}}},
      {"q=\"say \\\"hi\\\"\"", true, {{"q", "say \"hi\""}}},
      {"flag other=\"x\"", true, {{"flag", ""}, {"other", "x"}}},
      {"a=unquoted b=\"v\"", true, {{"a", "v"}}},
      {"a=\"open", true, {{"a", "open"}}},
      {"lonely", true, {}},
  };
  for (const auto& c : cases) {
    CgiParameters set;
    set.Parse(c.text, c.attributes);
    EXPECT_EQ(EntriesOf(set), c.expected) << c.text;
  }
}

TEST(CGIParameters, LookupsIgnoreCaseAndKeepOrder) {
  CgiParameters set;
  set.Parse("a=1&b=2&a=3&HTTP_HOST=h", false);
  EXPECT_STREQ(set.Find("A"), "1");
  EXPECT_EQ(set.Find("missing"), nullptr);
  int index = -1;
  std::int64_t len = 0;
  // The search starts at index 1, so the second "a" (index 2) is found, with its length.
  EXPECT_STREQ(set.FindFrom("a", 1, true, &index, &len), "3");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(len, 1);
  // Passing false lets "host" match HTTP_HOST; true requires the whole name and finds nothing.
  EXPECT_STREQ(set.FindFrom("host", 0, false, &index), "h");
  EXPECT_EQ(set.FindFrom("host", 0, true), nullptr);
  EXPECT_EQ(set.GetName(-1), nullptr);
  // Index 4 is one past the last of the four entries, so it gives null, as -1 does.
  EXPECT_EQ(set.GetValue(4), nullptr);
}

TEST(CGIParameters, AccumulatesTextAndTakesAtMostFiveTexts) {
  CgiParameters set;
  set.Parse("x=a+b%26c", false);
  EXPECT_STREQ(set.GetText(), "x=a+b%26c");
  set.Parse("b=2", false);
  set.Parse("&c=3", false);
  // Raw texts are joined with & only where needed: "&c=3" already starts with one, so no & is
  // doubled.
  EXPECT_STREQ(set.GetText(), "x=a+b%26c&b=2&c=3");
  set.Parse("d=4", false);
  set.Parse("e=5", false);
  set.Parse("f=6", false);
  EXPECT_EQ(set.GetCount(), 5);
  // Only five texts are taken: the sixth, "f=6", adds no entry.
  EXPECT_EQ(set.Find("f"), nullptr);
}

TEST(CGIParameters, GrowsPastManyEntries) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "&";
  CgiParameters set;
  // The trailing & leaves no empty hundred-and-first entry.
  set.Parse(text.c_str(), false);
  ASSERT_EQ(set.GetCount(), 100);
  EXPECT_STREQ(set.Find("k99"), "99");
}

TEST(CGIParameters, ClearedSetParsesAsANewOne) {
  std::string many;
  for (int i = 0; i < 150; ++i) many += "k" + std::to_string(i) + "=v&";
  // Ten bytes past kKeptBufferSize makes the value larger than what Clear keeps.
  const std::string big = "big=" + std::string(CgiParameters::kKeptBufferSize + 10, 'x');
  // Each round fills the set past what it keeps (many entries, a large
  // buffer, all five texts) or reuses it with texts of other sizes.
  const std::vector<std::vector<std::string>> rounds = {
      {"a=1&b=2", "c=3"},  {many, big, "x=1", "y=2", "z=3"},
      {"q=%41"},           {"a=" + std::string(100, 'y'), "b=2"},
      {"n=1&n=2"},
  };
  CgiParameters reused;
  for (const auto& texts : rounds) {
    CgiParameters fresh;
    reused.Clear();
    EXPECT_EQ(reused.GetCount(), 0);
    EXPECT_STREQ(reused.GetText(), "");
    for (const std::string& text : texts) {
      fresh.Parse(text.c_str(), false);
      reused.Parse(text.c_str(), false);
    }
    // After Clear, the reused set must match a fresh one in entries and text, whatever the
    // previous round left.
    EXPECT_EQ(EntriesOf(reused), EntriesOf(fresh));
    EXPECT_STREQ(reused.GetText(), fresh.GetText());
  }
  reused.Clear();
  reused.Parse("z=\"a b\"", true);
  EXPECT_EQ(EntriesOf(reused), (Entries{{"z", "a b"}}));
}

TEST(CGIParameters, SetParametersReplacesByName) {
  CgiParameters set;
  set.Parse("x=1&y=3", false);
  // The name matches without regard to case: "x" is removed and "X" is appended after "y".
  set.SetParameters("X=2", false);
  EXPECT_EQ(EntriesOf(set), (Entries{{"y", "3"}, {"X", "2"}}));
  // In attribute syntax, & and = inside quotes stay in the value.
  set.SetParameters("z=\"a&b=c\"", true);
  EXPECT_STREQ(set.Find("z"), "a&b=c");
}

TEST(CGIParameters, CloneAndCopyFrom) {
  CgiParameters set;
  set.Parse("a=1%202&b=x%26y&e", false);
  // Clone returns a new set that the caller owns; the empty set clones to an empty one.
  std::unique_ptr<CgiParameters> clone(set.Clone());
  EXPECT_EQ(EntriesOf(*clone), EntriesOf(set));
  CgiParameters copy;
  copy.CopyFrom(set);
  EXPECT_EQ(EntriesOf(copy), EntriesOf(set));
  EXPECT_STREQ(copy.GetText(), set.GetText());
  CgiParameters empty;
  std::unique_ptr<CgiParameters> emptyClone(empty.Clone());
  EXPECT_EQ(emptyClone->GetCount(), 0);
}

TEST(CGIParameters, MultipartKeepsExactBytes) {
  const std::string body =
      "preamble\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
      "Hello\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n"
      "A\0B\r\nC\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"empty\"\r\n\r\n"
      "\r\n--XyZ--\r\nepilogue"s;
  OutputStream stream(16);
  stream.Write(body);
  CgiParameters set;
  set.ParseMultipart(stream, "XyZ");
  auto entries = EntriesOf(set);
  ASSERT_EQ(entries.size(), 3u);
  // The entry's name is the whole Content-Disposition line; the preamble and epilogue give no
  // entries.
  EXPECT_EQ(entries[0].first, "Content-Disposition: form-data; name=\"title\"");
  EXPECT_EQ(entries[0].second, "Hello");
  // The CRLF before each boundary is removed, but CRLFs and zero bytes inside the value are kept.
  EXPECT_EQ(entries[1].second, std::string("A\0B\r\nC", 6));
  EXPECT_EQ(entries[2].second, "");
  // FindFrom with false finds the header by a part of it; STREQ stops at the zero byte, hence "A".
  EXPECT_STREQ(set.FindFrom("name=\"file\"", 0, false), "A");
  // Multipart parsing adds nothing to the accumulated text.
  EXPECT_STREQ(set.GetText(), "");
}

TEST(CGIParameters, MultipartMalformedBodiesEndCleanly) {
  const char* bodies[] = {
      "no boundary at all", "--B\r\nheader without blank line", "--B\r\nH: v\r\n\r\n--B", "--B", "",
  };
  for (const char* b : bodies) {
    OutputStream stream(0);
    stream.WriteText(b);
    CgiParameters set;
    set.ParseMultipart(stream, "B");
    for (int i = 0; i < set.GetCount(); ++i) {
      std::int64_t len = -1;
      set.GetValue(i, &len);
      // Malformed bodies may give entries, but never with a negative length.
      EXPECT_GE(len, 0) << b;
    }
  }
  const std::pair<const char*, const char*> single[] = {
      {"--B\r\nH: v\r\n\r\nvalue without final boundary", "value without final boundary"},
      {"--B\nH: v\r\n\r\nlf only\n--B--", "lf only"},
  };
  for (const auto& [b, value] : single) {
    OutputStream stream(0);
    stream.WriteText(b);
    CgiParameters set;
    set.ParseMultipart(stream, "B");
    ASSERT_EQ(set.GetCount(), 1) << b;
    EXPECT_STREQ(set.GetValue(0), value);
  }
}

TEST(CGIParameters, CookiesAndHeaderVariables) {
  CgiParameters cookies;
  ParseCookies("a=1; b=x%20y", &cookies);
  // A bare cookie string gives nothing: only the HTTP_COOKIE line of a header block is read, split
  // at "; ", and URL-decoded.
  EXPECT_EQ(cookies.GetCount(), 0);
  ParseCookies("HTTP_USER_AGENT:x\r\nHTTP_COOKIE:a=1; b=x%20y\r\nHTTP_HOST:h", &cookies);
  EXPECT_EQ(EntriesOf(cookies), (Entries{{"a", "1"}, {"b", "x y"}}));

  CgiParameters headers;
  ParseHeaderVariables(
      "HTTP/1.0 first line\r\nHTTP_ACCEPT:text/html, */*\r\nbogus line\r\n"
      "CONTENT_TYPE: a&b=c\r\n",
      &headers);
  // Lines without a colon are dropped, the space after the colon is trimmed, and values are not
  // split at &.
  EXPECT_EQ(EntriesOf(headers),
            (Entries{{"HTTP_ACCEPT", "text/html, */*"}, {"CONTENT_TYPE", "a&b=c"}}));
}

TEST(URLCoding, DecodeAndEncode) {
  const std::pair<const char*, const char*> decodes[] = {
      {"%2F%2f+%41", "/%2f A"}, {"\\\"q\\x", "\"q\\x"}, {"a\nb", "ab"}, {"%", "%"}};
  for (const auto& [in, out] : decodes) {
    std::string buf = in;
    std::size_t n = URLDecode(buf.data(), false);
    EXPECT_EQ(std::string(buf.c_str(), n), out) << in;
  }
  std::string lower = "%2f";
  // With true, lowercase hex is decoded as well.
  URLDecode(lower.data(), true);
  EXPECT_STREQ(lower.c_str(), "/");
  // Letters, digits and "-._/" pass through; every other byte becomes %XX with uppercase hex.
  EXPECT_EQ(URLEncode("a-b._/c d&\xff"), "a-b._/c%20d%26%FF");
}
