/*
 * Lays out the scan request byte by byte and picks each window's identifier.
 */
#include "protocol/discovery/detail/ScanRequest.h"

#include <cstring>

namespace zebplus::detail {

std::array<unsigned char, ScanRequest::kSize> ScanRequest::build(std::uint32_t requestId,
                                                                 unsigned char scanParam1,
                                                                 unsigned char scanParam2,
                                                                 std::uint16_t replyPort) {
  std::array<unsigned char, kSize> d{};
  std::memcpy(d.data(), kMagic, 4);
  std::memcpy(d.data() + 4, &requestId, 4);
  d[8] = scanParam1;
  d[9] = scanParam2;
  // High byte first, whatever the host's order: port 1758 (0x06DE) goes out as 06 DE.
  d[10] = static_cast<unsigned char>(replyPort >> 8);
  d[11] = static_cast<unsigned char>(replyPort & 0xFF);
  return d;
}

std::uint32_t ScanRequest::nextRequestId(std::uint32_t previous, std::uint32_t seed) {
  std::uint32_t id = seed;
  // Keeps two successive windows from sharing an identifier; previous + 1 wraps from 0xFFFFFFFF to
  // 0 and still differs.
  if (id == previous) id = previous + 1;
  return id;
}

}  // namespace zebplus::detail
