#pragma once
// Test helper: bytes from a hex text such as "03 00 00 14", spaces ignored.
#include <cstdint>
#include <string>
#include <vector>

namespace zebsim::test {

inline std::vector<uint8_t> bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

}  // namespace zebsim::test
