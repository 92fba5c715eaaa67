#pragma once
// NetshRequest: one address change as lanvo-netsh takes it on its command line.
//
//   interface ip set address NAME static addr=A mask=M gateway=G METRIC
//   interface ip set address NAME static addr=A mask=M gateway=none
//   interface ip set address NAME dhcp
//
// `parseNetshRequest` accepts exactly these forms: addresses in plain dotted decimal (four
// numbers 0-255 without leading zeros), a contiguous mask, a usable host address, a gateway
// that the new address reaches directly (inside its subnet, not loopback), and a NAME
// of printable characters that does not start with '-' (so no tool ever reads it as an
// option). Whether NAME exists is checked later, against the system. Used by lanvo-netsh
// and its tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lanvo::netsh {

struct NetshRequest {
  std::string name;
  bool dhcp = false;
  std::uint32_t address = 0;  // host order
  int prefix = 0;             // from the mask
  std::optional<std::uint32_t> gateway;
  unsigned metric = 0;
};

// The request, or nullopt with a message in `error`.
std::optional<NetshRequest> parseNetshRequest(const std::vector<std::string>& args,
                                              std::string& error);

// Strict dotted-decimal IPv4 (host order); nullopt for anything else.
std::optional<std::uint32_t> parseDottedIpv4(const std::string& text);
// Prefix length of a contiguous mask of 1 to 32 bits; nullopt otherwise.
std::optional<int> maskPrefix(std::uint32_t mask);
std::string formatIpv4(std::uint32_t address);

// Printable (UTF-8 allowed), 1-255 bytes, not starting with '-'.
bool isSafeName(const std::string& name);

}  // namespace lanvo::netsh
