#pragma once
// ScanMessages: the discovery datagrams a device reads and writes: the 12-byte scan
// request, the 32-byte binary answer and the XML answer that describes the device.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/zebsim/Device.h"

namespace zebsim {

constexpr uint8_t kScanMagic[4] = {0x99, 0x39, 0xA4, 0x27};
constexpr uint16_t kScanPort = 1757;
constexpr uint16_t kMulticastScanPort = 1800;
constexpr uint32_t kScanGroup = 0xE1544C4D;  // 225.84.76.77

struct ScanRequest {
  uint32_t requestId = 0;
  uint8_t param1 = 0, param2 = 0;
  uint16_t replyPort = 0;
};

// A 12-byte datagram starting with the magic; nullopt otherwise.
std::optional<ScanRequest> decodeScanRequest(std::span<const uint8_t> datagram);
// The 32-byte binary answer of `d` to the request `requestId`.
std::vector<uint8_t> encodeBinaryAnswer(const Device& d, uint32_t requestId);
// The XML answer of `d`, element texts escaped.
std::string buildXmlAnswer(const Device& d);

}  // namespace zebsim
