#pragma once
// Md5: the MD5 digest (RFC 1321), used to check the challenge-response login.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zebsim {

std::array<uint8_t, 16> md5(std::string_view data);
// 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view data);

}  // namespace zebsim
