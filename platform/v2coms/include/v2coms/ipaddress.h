// CIPAddress: the communications library's view of one network address given as text,
// and the host's own IPv4 address.
#pragma once

#include "v2util/cxstring.h"

class CIPAddress {
 public:
  // Address versions that GetIPVer answers.
  static constexpr int kNotAnAddress = 0;
  static constexpr int kIPv4 = 1;
  static constexpr int kIPv6 = 2;

  // Takes `text` as it stands (no trimming). `resolveHostNames` asks for a host name to
  // be looked up; this library never looks names up (a name is not an address), so the
  // flag changes nothing.
  CIPAddress(const CXString& text, bool resolveHostNames);

  // 1 for dotted-decimal IPv4 text (four decimal parts 0-255, such as "10.0.0.1");
  // 2 for IPv6 text in any standard form: full, "::"-compressed, with an embedded IPv4
  // tail such as "::ffff:192.168.0.5", optionally followed by a zone ("fe80::1%3");
  // 0 for anything else (empty text, host names, blanks, brackets, ports).
  int GetIPVer() const;
  // The text the address was made from.
  const CXString& GetText() const { return text_; }

  // The host's IPv4 address as dotted-decimal text, from the process environment
  // (winstub::Environment::hostIPv4); empty when that is not a dotted-decimal IPv4
  // address.
  static CXString GetSingleIPv4HostInterface();

 private:
  CXString text_;
};
