// CIPAddress: address texts are classified with the C library's strict parsers
// (inet_pton), so what counts as IPv4 or IPv6 text is the standard textual form.
#include "v2coms/ipaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "win/environment.h"

namespace {

// The text as ASCII, or nothing when it holds anything outside printable ASCII (blanks
// included): no address form has such characters.
bool ToPrintableAscii(std::u16string_view text, std::string& ascii) {
  ascii.clear();
  for (char16_t c : text) {
    if (c <= u' ' || c > u'~') return false;
    ascii.push_back(static_cast<char>(c));
  }
  return true;
}

bool IsIPv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// IPv6 text, optionally followed by "%zone" (an interface name or number).
bool IsIPv6(const std::string& text) {
  const size_t percent = text.find('%');
  const std::string address = text.substr(0, percent);
  if (percent != std::string::npos) {
    const std::string zone = text.substr(percent + 1);
    if (zone.empty()) return false;
    for (char c : zone) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                      c == '-' || c == '.';
      if (!ok) return false;
    }
  }
  in6_addr a{};
  return inet_pton(AF_INET6, address.c_str(), &a) == 1;
}

}  // namespace

CIPAddress::CIPAddress(const CXString& text, bool resolveHostNames) : text_(text) {}

int CIPAddress::GetIPVer() const {
  std::string ascii;
  if (!ToPrintableAscii(text_.view(), ascii)) return kNotAnAddress;
  if (IsIPv4(ascii)) return kIPv4;
  if (IsIPv6(ascii)) return kIPv6;
  return kNotAnAddress;
}

CXString CIPAddress::GetSingleIPv4HostInterface() {
  const std::string host = winstub::CurrentEnvironment().hostIPv4;
  if (!IsIPv4(host)) return CXString();
  return CXString(host.c_str());
}
