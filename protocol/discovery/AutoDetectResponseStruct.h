#pragma once
// The 32-byte binary answer a device sends to a network scan, stored and handed out exactly
// as it arrived. Filled by NetworkScanner::getDeviceDetails; any thread may read a copy.
//
// Multi-byte fields keep wire (network) order: `ipAddress` holds the address the way a
// sockaddr_in holds it, so 192.168.0.20 is the bytes C0 A8 00 14.
#include <cstdint>

namespace zebplus::types {

struct AutoDetectResponseStruct {
  unsigned char magic[4];       // 99 39 A4 27
  std::uint32_t requestId;      // echo of the scan request's identifier (wire order)
  unsigned char macAddress[6];  // hardware address of the device
  unsigned char answerFormat;   // 3
  unsigned char deviceType;     // type number: top byte of the first serial-number word
  std::uint32_t ipAddress;      // network order
  std::uint32_t subnetMask;     // network order
  std::uint32_t gateway;        // network order
  unsigned char reserved[3];
  unsigned char deviceSubType;  // serial bits 15-8 when deviceType's upper nibble is 0xF
};

static_assert(sizeof(AutoDetectResponseStruct) == 32, "the binary scan answer is 32 bytes");

}  // namespace zebplus::types
