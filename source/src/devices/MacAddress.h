#pragma once
// MacAddress: a 6-byte hardware address as a plain value; all zeros means "no address".
//
// Device rows, MAC groups of the address plan, the adapter table and the broadcast commands
// use it. Parsed from "00-1b-2c-3d-4e-5f" or "00:1B:2C:3D:4E:5F", printed in the first form.
// Copy freely; no locking.
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace lanvo {

class MacAddress {
 public:
  using Bytes = std::array<std::uint8_t, 6>;

  MacAddress() = default;  // all zeros
  explicit MacAddress(const Bytes& bytes) : bytes_(bytes) {}

  // Six hexadecimal groups separated by '-' or ':' (the low byte of each group is kept).
  // Returns true only when all six groups were read; otherwise the value becomes all zeros.
  // A null text gives all zeros and false.
  bool parse(const char* text);
  bool parse(std::string_view text);
  static MacAddress fromText(std::string_view text) {
    MacAddress m;
    m.parse(text);
    return m;
  }

  // "%02x-%02x-%02x-%02x-%02x-%02x".
  std::string toString() const;

  bool isZero() const;
  const Bytes& bytes() const { return bytes_; }

  bool operator==(const MacAddress& other) const = default;
  // Bytewise unsigned, first byte most significant.
  std::strong_ordering operator<=>(const MacAddress& other) const {
    return bytes_ <=> other.bytes_;
  }

 private:
  Bytes bytes_{};
};

}  // namespace lanvo
