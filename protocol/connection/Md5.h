#pragma once
// MD5 message digest (RFC 1321), as the registration's challenge-response login needs it:
// the device proves nothing with it, the client proves that it knows the password without
// sending it. Plain value type; any thread.
//
//   Md5 md5;
//   md5.update("abc");
//   std::string hex = md5.hexDigest();   // "900150983cd24fb0d6963f7d28e17f72"
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zebplus::detail {

class Md5 {
 public:
  Md5();

  void update(const void* data, std::size_t length);
  void update(std::string_view text) { update(text.data(), text.size()); }

  // Finishes the digest; the object must not be updated afterwards.
  std::array<std::uint8_t, 16> digest();
  // The digest as 32 lowercase hexadecimal digits.
  std::string hexDigest();

  // One-shot form of hexDigest.
  static std::string hex(std::string_view text);

 private:
  void transform(const std::uint8_t block[64]);

  std::uint32_t state_[4];
  std::uint64_t bytes_ = 0;
  std::uint8_t buffer_[64] = {};
};

}  // namespace zebplus::detail
