#pragma once
// The scan request datagram and the fixed addresses of a network scan. Internal to the
// scanner; plain functions, any thread.
//
// Request layout (12 bytes): magic 99 39 A4 27, the window's request identifier (echoed
// unchanged by binary answers), the two option bytes of triggerScan, and the local port of
// the scan socket, big-endian, to which devices send their answers.
#include <array>
#include <cstdint>

namespace zebplus::detail {

struct ScanRequest {
  static constexpr unsigned char kMagic[4] = {0x99, 0x39, 0xA4, 0x27};
  static constexpr int kSize = 12;

  static constexpr std::uint16_t kLocalPort = 1758;      // asked for the scan socket
  static constexpr std::uint16_t kBroadcastPort = 1757;  // to 255.255.255.255
  static constexpr std::uint16_t kMulticastPort = 1800;  // to the group
  static constexpr unsigned char kMulticastGroup[4] = {225, 84, 76, 77};
  static constexpr int kMulticastTtl = 7;
  static constexpr int kWindowMs = 2200;
  // A datagram of this size or more is no answer (an XML answer is kept below 3000 bytes).
  static constexpr int kReceiveBufferBytes = 3000;

  // requestId is kept in memory order, the order in which it goes on the wire.
  static std::array<unsigned char, kSize> build(std::uint32_t requestId, unsigned char scanParam1,
                                                unsigned char scanParam2, std::uint16_t replyPort);

  // An identifier for a new window that differs from `previous`; `seed` supplies the bits.
  static std::uint32_t nextRequestId(std::uint32_t previous, std::uint32_t seed);
};

}  // namespace zebplus::detail
