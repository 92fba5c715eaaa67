#pragma once
// One answer datagram kept from a scan window: its bytes, the device address it belongs to,
// its kind and the entry index of its table entry. Internal to the scanner.
#include <cstdint>
#include <memory>

namespace zebplus::detail {

struct StoredAnswer {
  static constexpr int kBinary = 2;
  static constexpr int kXml = 4;

  std::unique_ptr<unsigned char[]> bytes;
  int length = 0;             // datagram length
  std::uint32_t address = 0;  // network order; for XML the "<unitIPAddress>" value
  int kind = 0;               // kBinary or kXml
  int textLength = 0;         // XML: the datagram length; binary: 0
  int entryIndex = 0;         // ordinal among the table entries with the same address

  static StoredAnswer copyOf(const unsigned char* data, int length, std::uint32_t address, int kind,
                             int entryIndex);
};

}  // namespace zebplus::detail
