/*
 * Checks how ReadRequestBody turns a CONTENT_LENGTH value and an input stream into a body: a
 * missing length means no body, a readable length is read up to what the stream holds, and an
 * unparsable one reads all that is available and reports the text on the error stream.
 */
#include "frontend/request_body.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(RequestBody, ReadsWhatContentLengthAnnounces) {
  const struct {
    const char* contentLength;
    std::string input;
    bool present;
    std::string body;
    std::string message;
  } cases[] = {
      {nullptr, "a=1", false, "", ""},
      {"3", "a=1&b=2", true, "a=1", ""},
      {"0", "a=1", true, "", ""},
      {"", "a=1", true, "", ""},        // no digits, nothing left over: 0
      {"100", "a=1", true, "a=1", ""},  // body cut short
      {"-1", "a=1", true, "a=1", ""},   // read as the limit
      {"99999999999999999999", "a=1", true, "a=1", ""},
      {"12abc", "a=1", true, "a=1", "can't parse CONTENT_LENGTH (12abc)\n"},
      {"abc", "xyz", true, "xyz", "can't parse CONTENT_LENGTH (abc)\n"},
      {"3 ", "a=1", true, "a=1", "can't parse CONTENT_LENGTH (3 )\n"},
      {"5", std::string("a\0b\0c", 5), true, std::string("a\0b\0c", 5), ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream errors;
    RequestBody body = ReadRequestBody(in, c.contentLength, errors);
    // Null lengths are labelled "(none)" because streaming a null char pointer is undefined.
    const char* label = c.contentLength ? c.contentLength : "(none)";
    EXPECT_EQ(body.present, c.present) << label;
    EXPECT_EQ(body.bytes, c.body) << label;
    EXPECT_EQ(errors.str(), c.message) << label;
  }
}

TEST(RequestBody, LargeBodiesArriveWholeAndDrainEmptiesTheRest) {
  std::string big(1000003, 'x');
  // Distinct first and last bytes show the body is neither shifted nor short.
  big[0] = 'a';
  big[big.size() - 1] = 'z';
  std::istringstream in(big + "rest of the stream that was not announced");
  std::ostringstream errors;
  RequestBody body = ReadRequestBody(in, "1000003", errors);
  EXPECT_EQ(body.bytes, big);
  // Draining reads the unannounced rest, leaving the stream at end of file.
  DrainInput(in);
  EXPECT_TRUE(in.eof());
}

TEST(RequestBody, GarbageLengthAllocatesOnlyWhatArrives) {
  std::istringstream in("a=1");
  std::ostringstream errors;
  RequestBody body = ReadRequestBody(in, "junk", errors);
  EXPECT_EQ(body.bytes, "a=1");
  // A garbage length must not reserve a large buffer ahead of the data: under 1 MiB for a 3-byte
  // body.
  EXPECT_LT(body.bytes.capacity(), 1u << 20);
}
