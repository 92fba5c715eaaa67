#pragma once
// Address values of the simulator: IPv4 addresses as host-order 32-bit numbers and MAC
// addresses as six bytes, with their text forms. Plain functions, usable anywhere.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zebsim {

using Mac = std::array<uint8_t, 6>;

// "a.b.c.d" for a host-order address.
std::string formatIp(uint32_t ip);
// Strict dotted quad, four decimal numbers up to 255; nothing else.
std::optional<uint32_t> parseIp(std::string_view text);
// "02-4c-56-00-00-01", lower case, as devices write it.
std::string formatMac(const Mac& mac);
// Six hexadecimal pairs separated by '-' or ':'.
std::optional<Mac> parseMac(std::string_view text);
// Mask of a prefix length 0..32.
uint32_t prefixMask(int prefix);

}  // namespace zebsim
