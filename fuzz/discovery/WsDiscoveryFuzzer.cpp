// Fuzz target over what the ONVIF scan reads from the network: a window's worth of
// WS-Discovery datagrams from a few senders through the collector (and so the XML reader,
// the scope decoding and the XAddr reading), then the devices read back.
//
// Input: records of 1 byte sender (the last octet of 10.77.1.x) and a 2-byte big-endian
// length, then that many datagram bytes (the last record takes what is left). The window's
// probe has the MessageID "urn:uuid:fuzz". Each datagram is copied into a block of exactly
// its size, so a read past its end is caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/discovery/detail/OnvifCollector.h"

using namespace zebplus::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OnvifCollector collector("urn:uuid:fuzz");
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::uint32_t sender = 0x0A4D0100u | data[at];
    std::size_t n = static_cast<std::size_t>(data[at + 1]) << 8 | data[at + 2];
    at += 3;
    n = std::min(n, size - at);
    std::vector<unsigned char> datagram(data + at, data + at + n);
    at += n;
    collector.accept(datagram.data(), datagram.size(), sender);
  }
  // Every kept text is read back, so a value built from freed or unbounded memory shows.
  std::size_t total = 0;
  for (const auto& d : collector.devices())
    total += d.endpoint.size() + d.name.size() + d.hardware.size() + d.xaddr.size();
  return total == static_cast<std::size_t>(-1) ? -1 : 0;
}
