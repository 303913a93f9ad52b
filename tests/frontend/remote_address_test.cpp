/*
 * Checks that NormaliseRemoteAddress zero-pads each part of a dotted four-part IPv4 address to
 * three digits, copies any other text unchanged, and keeps its output within the buffer.
 */
#include "frontend/remote_address.h"

#include <gtest/gtest.h>

#include <string>

TEST(RemoteAddress, PadsIPv4AndKeepsEverythingElse) {
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"10.0.0.7", "010.000.000.007"},
      {"192.168.1.5", "192.168.001.005"},
      {"255.255.255.255", "255.255.255.255"},
      {"010.000.000.007", "010.000.000.007"},
      {"::1", "::1"},
      {"::ffff:10.0.0.7", "::ffff:10.0.0.7"},
      {"2001:db8::1", "2001:db8::1"},  // starts with a digit, but is not IPv4
      {"fe80::1%eth0", "fe80::1%eth0"},
      {"10.0.0", "10.0.0"},
      {"10.0.0.7.8", "10.0.0.7.8"},
      {"10.0.0.7x", "10.0.0.7x"},
      {"1.2.3.4444", "1.2.3.4444"},
      {"1..2.3", "1..2.3"},
      {"localhost", "localhost"},
      {"", ""},
  };
  // Malformed dotted forms with three parts, five parts, trailing letters, an empty part or a
  // four-digit part are copied as given.
  for (const auto& c : cases) {
    char out[kAddressBufferSize];
    NormaliseRemoteAddress(c.address, out);
    EXPECT_STREQ(out, c.expected) << c.address;
  }
}

TEST(RemoteAddress, NullAndOverlongAddressesStayBounded) {
  char out[kAddressBufferSize];
  NormaliseRemoteAddress(nullptr, out);
  EXPECT_STREQ(out, "");
  std::string longAddress(500, '1');
  NormaliseRemoteAddress(longAddress.c_str(), out);
  // An overlong address is cut to one less than the buffer size.
  EXPECT_EQ(std::string(out), std::string(kAddressBufferSize - 1, '1'));
}
