#include "protocol/transport/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace zebplus::detail {
namespace {

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One decimal number of up to three digits (with optional leading spaces for the first, as
// the dotted pattern allows); false when there is none or it exceeds 255.
bool readOctet(const char*& p, int& value) {
  if (!isDigit(*p)) return false;
  long v = 0;
  int digits = 0;
  while (isDigit(*p)) {
    v = v * 10 + (*p - '0');
    if (++digits > 10) return false;
    ++p;
  }
  value = static_cast<int>(v);
  return v <= 255;
}

bool parseDottedIpv4(const char* p, std::uint32_t& address) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  int parts[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p != '.') return false;
      ++p;
    }
    if (!readOctet(p, parts[i])) return false;
  }
  address = (std::uint32_t(parts[0]) << 24) | (std::uint32_t(parts[1]) << 16) |
            (std::uint32_t(parts[2]) << 8) | std::uint32_t(parts[3]);
  return true;
}

}  // namespace

std::uint32_t Url::ipv4() const {
  if (address.ss_family != AF_INET) return 0;
  return ntohl(reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr);
}

Url Url::parse(const char* text) {
  Url url;
  if (!text) text = "";
  const char* p = text;
  if (startsWith(p, "http://")) {
    url.port = 80;
    p += 7;
  } else if (startsWith(p, "https://")) {
    url.port = 443;
    url.encrypted = true;
    p += 8;
  } else if (startsWith(p, "zebp://")) {
    p += 7;
  }
  url.http = startsWith(text, "http");

  // Credentials before the first "@".
  if (const char* at = std::strchr(p, '@')) {
    const char* q = p;
    std::string user;
    while (q < at && *q != ':' && user.size() < kMaxUser) user += *q++;
    if (!user.empty()) {
      url.user = user;
      if (*q == ':') {
        ++q;
        std::string password;
        while (q < at && password.size() < kMaxPassword) password += *q++;
        if (!password.empty()) url.password = password;
      }
    }
    p = at + 1;
  }

  // Host.
  const char* after = p;
  if (*p == '[') {
    const char* q = p + 1;
    while ((*q >= '0' && *q <= '9') || (*q >= 'a' && *q <= 'f') || *q == ':') ++q;
    url.host.assign(p + 1, q);
    after = *q ? q + 1 : q;  // the closing bracket
    in6_addr a6{};
    if (inet_pton(AF_INET6, url.host.c_str(), &a6) == 1) {
      auto* sa = reinterpret_cast<sockaddr_in6*>(&url.address);
      sa->sin6_family = AF_INET6;
      sa->sin6_addr = a6;
      url.addressLength = sizeof(sockaddr_in6);
    } else {
      url.ipv6Error = true;
      url.invalid = true;
    }
  } else {
    const char* q = p;
    while (*q && *q != '/' && *q != ':') ++q;
    url.host.assign(p, q);
    after = q;
    std::uint32_t v4 = 0;
    if (parseDottedIpv4(p, v4)) {
      auto* sa = reinterpret_cast<sockaddr_in*>(&url.address);
      sa->sin_family = AF_INET;
      sa->sin_addr.s_addr = htonl(v4);
      url.addressLength = sizeof(sockaddr_in);
    }
    if (url.host.empty()) url.invalid = true;
  }

  // Port.
  if (*after == ':') {
    const char* q = after + 1;
    long port = 0;
    int digits = 0;
    while (isDigit(*q) && digits < 6) {
      port = port * 10 + (*q++ - '0');
      ++digits;
    }
    if (digits == 0 || port < 1 || port > 65535) url.invalid = true;
    else url.port = static_cast<std::uint16_t>(port);
  }
  if (url.address.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&url.address)->sin_port = htons(url.port);
  else if (url.address.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&url.address)->sin6_port = htons(url.port);
  return url;
}

}  // namespace zebplus::detail
