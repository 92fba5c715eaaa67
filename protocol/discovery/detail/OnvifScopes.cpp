/*
 * Reads the two text lists of a discovery match, scopes and service addresses, without keeping any
 * state. Each list is split at whitespace and walked in order. value() returns the first scope
 * with the wanted prefix, decoded by urlDecode(), while firstXAddr() lets splitUrl() filter the
 * URLs and prefers a numeric host.
 */
#include "protocol/discovery/detail/OnvifScopes.h"

#include <arpa/inet.h>

#include <sstream>

namespace zebplus::detail {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "http://HOST[:PORT]/..." split; false when it is no http(s) URL.
bool splitUrl(const std::string& url, std::string& host, std::uint16_t& port) {
  std::size_t at;
  std::uint16_t fallback;
  if (url.rfind("http://", 0) == 0) {
    at = 7;
    fallback = 80;
  } else if (url.rfind("https://", 0) == 0) {
    at = 8;
    fallback = 443;
  } else {
    return false;
  }
  const std::size_t end = url.find_first_of("/?#", at);
  std::string authority = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (const std::size_t userinfo = authority.rfind('@'); userinfo != std::string::npos)
    authority = authority.substr(userinfo + 1);
  if (authority.empty() || authority[0] == '[') return false;  // IPv6: not used here
  const std::size_t colon = authority.find(':');
  host = authority.substr(0, colon);
  port = fallback;
  if (colon != std::string::npos) {
    const std::string digits = authority.substr(colon + 1);
    // Five digits at most keep v within 99999, so it cannot overflow; the range check below then
    // refuses 70000, for example.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned long v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v == 0 || v > 65535) return false;
    port = static_cast<std::uint16_t>(v);
  }
  return !host.empty();
}

}  // namespace

std::string OnvifScopes::urlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text; a cut-off "%4" at the end is copied as written.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    // The cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative and turn
    // into spaces.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    out.push_back(c);
  }
  return out;
}

std::string OnvifScopes::value(const std::string& scopes, const std::string& what) {
  // The closing slash stops "name" from matching a longer category; a scope with nothing after it
  // is passed over.
  const std::string prefix = "onvif://www.onvif.org/" + what + "/";
  std::istringstream words(scopes);
  std::string scope;
  while (words >> scope)
    if (scope.size() > prefix.size() && scope.compare(0, prefix.size(), prefix) == 0)
      return urlDecode(scope.substr(prefix.size()));
  return {};
}

OnvifScopes::XAddr OnvifScopes::firstXAddr(const std::string& xaddrs) {
  XAddr byName;
  std::istringstream words(xaddrs);
  std::string url;
  while (words >> url) {
    std::string host;
    std::uint16_t port = 0;
    if (!splitUrl(url, host, port)) continue;
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) return {url, a.s_addr, port};
    if (byName.url.empty()) byName = {url, 0, port};
  }
  return byName;
}

}  // namespace zebplus::detail
