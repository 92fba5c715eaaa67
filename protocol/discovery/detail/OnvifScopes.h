#pragma once
// Reading what a WS-Discovery match says about an ONVIF device: the name and hardware
// scopes (onvif://www.onvif.org/name/..., URL-encoded) and the device service address from
// XAddrs. Internal to zebplus; pure.
#include <cstdint>
#include <string>

namespace zebplus::detail {

struct OnvifScopes {
  // The decoded value of the first scope "onvif://www.onvif.org/<what>/VALUE" in the
  // whitespace-separated `scopes`, or "". Invalid %-escapes are kept as written; a decoded
  // zero byte or control character becomes a space.
  static std::string value(const std::string& scopes, const std::string& what);
  static std::string urlDecode(const std::string& text);

  struct XAddr {
    std::string url;            // "" when none is usable
    std::uint32_t address = 0;  // IPv4, network order; 0 when the host is a name
    std::uint16_t port = 0;
  };
  // The first http:// or https:// URL of the whitespace-separated `xaddrs` whose host is an
  // IPv4 address, else the first http(s) URL at all.
  static XAddr firstXAddr(const std::string& xaddrs);
};

}  // namespace zebplus::detail
