/*
 * Checks an address-change command line and turns it into numbers. parseNetshRequest goes from the
 * fixed words to the name, the address, the mask and the gateway, and returns at the first failure
 * with a message, so later checks can count on earlier values. parseDottedIpv4 and maskPrefix work
 * in host order, which lets the subnet tests be plain bit operations; formatIpv4 turns the numbers
 * back into text.
 */
#include "tools/netsh/NetshRequest.h"

namespace lanvo::netsh {
namespace {

bool takeValue(const std::string& arg, const std::string& key, std::string& value) {
  if (arg.compare(0, key.size(), key) != 0) return false;
  value = arg.substr(key.size());
  return true;
}

}  // namespace

std::optional<std::uint32_t> parseDottedIpv4(const std::string& text) {
  std::uint32_t result = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    unsigned value = 0;
    // At most three digits are read, so value cannot overflow; a fourth digit is left over and
    // fails the dot or end test.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
      value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
    std::size_t digits = pos - start;
    // "0" passes but "010" does not, since some parsers read a leading zero as octal.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    result = (result << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return result;
}

std::optional<int> maskPrefix(std::uint32_t mask) {
  // Zero needs its own test: its inverse plus one wraps to 0 and would pass as contiguous.
  if (mask == 0) return std::nullopt;
  std::uint32_t inverted = ~mask;
  if ((inverted & (inverted + 1)) != 0) return std::nullopt;  // holes in the mask
  int prefix = 0;
  while (prefix < 32 && (mask & (0x80000000u >> prefix))) ++prefix;
  return prefix;
}

std::string formatIpv4(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
         std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

bool isSafeName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.front() == '-') return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The unsigned value matters: UTF-8 bytes from 0x80 up would be negative in a signed char and
    // be refused as below 0x20.
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::optional<NetshRequest> parseNetshRequest(const std::vector<std::string>& args,
                                              std::string& error) {
  static const std::vector<std::string> kHead = {"interface", "ip", "set", "address"};
  // The size is tested first, so std::equal and the reads of args[4] and args[5] stay in range.
  if (args.size() < 6 || !std::equal(kHead.begin(), kHead.end(), args.begin())) {
    error =
        "usage: lanvo-netsh interface ip set address NAME static addr=A mask=M gateway=G "
        "1|gateway=none"
        "\n       lanvo-netsh interface ip set address NAME dhcp";
    return std::nullopt;
  }
  NetshRequest r;
  r.name = args[4];
  if (!isSafeName(r.name)) {
    error = "the interface name is empty, too long, starts with '-' or holds control characters";
    return std::nullopt;
  }
  if (args[5] == "dhcp") {
    if (args.size() != 6) {
      error = "nothing may follow \"dhcp\"";
      return std::nullopt;
    }
    r.dhcp = true;
    return r;
  }
  if (args[5] != "static" || (args.size() != 9 && args.size() != 10)) {
    error =
        "expected \"static addr=A mask=M gateway=G 1\", \"static addr=A mask=M gateway=none\" or "
        "\"dhcp\"";
    return std::nullopt;
  }
  std::string addr, mask, gateway;
  if (!takeValue(args[6], "addr=", addr) || !takeValue(args[7], "mask=", mask) ||
      !takeValue(args[8], "gateway=", gateway)) {
    error = "expected addr=, mask= and gateway= in this order";
    return std::nullopt;
  }
  std::optional<std::uint32_t> a = parseDottedIpv4(addr);
  if (!a || *a == 0 || (*a >> 24) == 0 || (*a >> 24) == 127 || (*a >> 28) >= 14) {
    error = "addr=" + addr + " is not a usable IPv4 host address";
    return std::nullopt;
  }
  std::optional<std::uint32_t> m = parseDottedIpv4(mask);
  std::optional<int> prefix = m ? maskPrefix(*m) : std::nullopt;
  if (!prefix) {
    error = "mask=" + mask + " is not a contiguous IPv4 subnet mask";
    return std::nullopt;
  }
  // The subnet's own number and its broadcast address are no host address.
  std::uint32_t host = *a & ~*m;
  if (*prefix <= 30 && (host == 0 || host == ~*m)) {
    error = "addr=" + addr + " is the network or broadcast address of its subnet";
    return std::nullopt;
  }
  r.address = *a;
  r.prefix = *prefix;
  if (gateway == "none") {
    if (args.size() != 9) {
      error = "gateway=none takes no metric";
      return std::nullopt;
    }
    return r;
  }
  std::optional<std::uint32_t> g = parseDottedIpv4(gateway);
  if (!g || (*g >> 24) == 0 || (*g >> 28) >= 14 || *g == *a) {
    error = "gateway=" + gateway + " is not a usable IPv4 gateway address";
    return std::nullopt;
  }
  // A gateway the new address cannot reach directly makes the default route fail after the
  // address has already changed; refuse it while nothing has.
  if ((*g >> 24) == 127) {
    error =
        "gateway=" + gateway + " is a loopback address, which no other host can be reached through";
    return std::nullopt;
  }
  const std::string subnet = formatIpv4(*a & *m) + "/" + std::to_string(*prefix);
  if ((*g & *m) != (*a & *m)) {
    error = "gateway=" + gateway + " is outside the new subnet " + subnet +
            ", so this PC could not reach it";
    return std::nullopt;
  }
  const std::uint32_t gatewayHost = *g & ~*m;
  if (*prefix <= 30 && (gatewayHost == 0 || gatewayHost == ~*m)) {
    error =
        "gateway=" + gateway + " is the network or broadcast address of the new subnet " + subnet;
    return std::nullopt;
  }
  // Four digits at most keep std::stoul below from overflowing, and the empty and digit tests keep
  // it from throwing.
  if (args.size() != 10 || args[9].empty() || args[9].size() > 4 ||
      args[9].find_first_not_of("0123456789") != std::string::npos) {
    error = "a gateway needs its metric (a number up to 9999) after it";
    return std::nullopt;
  }
  r.gateway = *g;
  r.metric = static_cast<unsigned>(std::stoul(args[9]));
  return r;
}

}  // namespace lanvo::netsh
