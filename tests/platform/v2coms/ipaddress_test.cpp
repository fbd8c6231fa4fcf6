// CIPAddress: which texts count as IPv4 and IPv6 addresses, and the host's IPv4 address
// taken from the injectable environment.
#include "v2coms/ipaddress.h"

#include <gtest/gtest.h>

#include "win/environment.h"

namespace {

TEST(CIPAddress, GetIPVerClassifiesAddressTexts) {
  const struct {
    const char16_t* text;
    int version;
  } cases[] = {
      // Dotted-decimal IPv4.
      {u"10.0.0.1", 1},
      {u"192.168.0.5", 1},
      {u"0.0.0.0", 1},
      {u"255.255.255.255", 1},
      // IPv6: full, compressed, loopback, IPv4-mapped and -embedded, with a zone.
      {u"2001:0db8:0000:0000:0000:ff00:0042:8329", 2},
      {u"2001:db8::ff00:42:8329", 2},
      {u"::1", 2},
      {u"::", 2},
      {u"FE80::1", 2},
      {u"::ffff:192.168.0.5", 2},
      {u"64:ff9b::10.0.0.1", 2},
      {u"fe80::1%3", 2},
      {u"fe80::1%eth0", 2},
      // Anything else.
      {u"", 0},
      {u"256.1.1.1", 0},
      {u"1.2.3", 0},
      {u"1.2.3.4.5", 0},
      {u"01.2.3.4", 0},  // leading zero: octal in some readers, so not taken
      {u"1.2.3.4:80", 0},
      {u" 10.0.0.1", 0},
      {u"10.0.0.1 ", 0},
      {u"printserver.example", 0},
      {u"localhost", 0},
      {u"2001:db8::1::2", 0},
      {u"2001:db8:0:0:0:0:0:0:1", 0},
      {u"[::1]", 0},
      {u"fe80::1%", 0},
      {u"fe80::1%et h0", 0},
      {u"::ffff:300.1.1.1", 0},
      {u"\uff11.2.3.4", 0},  // full-width digit
      {u"12345", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CIPAddress(CXString(c.text), false).GetIPVer(), c.version) << CXString(c.text).GetAsUtf8();
    // The name-lookup flag changes nothing: names are never looked up.
    EXPECT_EQ(CIPAddress(CXString(c.text), true).GetIPVer(), c.version) << CXString(c.text).GetAsUtf8();
  }
}

TEST(CIPAddress, HostIPv4ComesFromTheEnvironment) {
  EXPECT_EQ(CIPAddress::GetSingleIPv4HostInterface().GetAsUtf8(), "127.0.0.1");  // the default

  winstub::Environment env = winstub::CurrentEnvironment();
  env.hostIPv4 = "192.168.0.5";
  winstub::SetEnvironment(env);
  EXPECT_EQ(CIPAddress::GetSingleIPv4HostInterface().GetAsUtf8(), "192.168.0.5");

  // Only dotted-decimal IPv4 text is handed on; anything else gives an empty text.
  for (const char* bad : {"", "::1", "host.example", "10.0.0.300", "10.0.0.1; rm -rf"}) {
    env.hostIPv4 = bad;
    winstub::SetEnvironment(env);
    EXPECT_TRUE(CIPAddress::GetSingleIPv4HostInterface().IsEmpty()) << bad;
  }
}

}  // namespace
