#pragma once
// The datagrams that reach one device by its MAC address through 255.255.255.255: set
// address (port 1759), simple command (port 1760) and a ZEB+ request (port 1757, the scan
// port). Internal to NetworkScanner; pure builders, any thread. All integers big-endian,
// IPv4 addresses as their four wire bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zebplus::detail {

struct BroadcastDatagram {
  static constexpr std::uint16_t kSetAddressPort = 1759;
  static constexpr std::uint16_t kCommandPort = 1760;
  static constexpr std::uint16_t kRequestPort = 1757;

  static constexpr int kSetAddressSize = 24;
  static constexpr int kCommandHeadSize = 12;
  static constexpr int kMaxCommandSize = 1500;  // so a command payload is at most 1488 bytes
  static constexpr int kRequestPrefixSize = 26;
  static constexpr unsigned char kRequestMagic[4] = {0x4B, 0xA5, 0xC3, 0x55};

  // MAC, 2 zero bytes, address, mask, gateway, 4 zero bytes. The three values are in
  // network order as they stand in a sockaddr_in.
  static std::vector<unsigned char> setAddress(const unsigned char mac[6], std::uint32_t address,
                                               std::uint32_t mask, std::uint32_t gateway);

  // MAC, 2 zero bytes, command number, payload length, payload. Empty when the payload
  // would make the datagram larger than kMaxCommandSize: such a command is not sent.
  static std::vector<unsigned char> command(const unsigned char mac[6], std::uint16_t command,
                                            const unsigned char* payload, std::size_t length);

  // The 26-byte address prefix of a request by MAC address, followed by the payload:
  // magic, counter, 0, reply port, 1, 14, MAC.
  static std::vector<unsigned char> requestPayload(std::uint32_t counter, std::uint16_t replyPort,
                                                   const unsigned char mac[6],
                                                   const unsigned char* payload,
                                                   std::size_t length);
};

}  // namespace zebplus::detail
