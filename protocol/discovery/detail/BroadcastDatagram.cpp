/*
 * Lays out three kinds of datagram byte by byte, each naming its target device by the six MAC
 * bytes. Plain integers go through put16 and put32, which fix the big-endian order whatever the
 * host's own; addresses already in network order go through putWire32, which must not swap them.
 * Nothing is sent or remembered here: the caller gets a vector of its own.
 */
#include "protocol/discovery/detail/BroadcastDatagram.h"

#include <cstring>

namespace zebplus::detail {
namespace {

void put16(std::vector<unsigned char>& d, std::uint16_t v) {
  d.push_back(static_cast<unsigned char>(v >> 8));
  d.push_back(static_cast<unsigned char>(v));
}

// High half first, so 0x01020304 becomes 01 02 03 04.
void put32(std::vector<unsigned char>& d, std::uint32_t v) {
  put16(d, static_cast<std::uint16_t>(v >> 16));
  put16(d, static_cast<std::uint16_t>(v));
}

// Appends an address kept in network order: its memory bytes are its wire bytes.
void putWire32(std::vector<unsigned char>& d, std::uint32_t networkOrder) {
  unsigned char b[4];
  std::memcpy(b, &networkOrder, 4);
  d.insert(d.end(), b, b + 4);
}

}  // namespace

std::vector<unsigned char> BroadcastDatagram::setAddress(const unsigned char mac[6],
                                                         std::uint32_t address, std::uint32_t mask,
                                                         std::uint32_t gateway) {
  // 6 MAC + 2 zero + 3 x 4 address + 4 zero bytes make the 24 of kSetAddressSize.
  std::vector<unsigned char> d;
  d.reserve(kSetAddressSize);
  d.insert(d.end(), mac, mac + 6);
  put16(d, 0);
  putWire32(d, address);
  putWire32(d, mask);
  putWire32(d, gateway);
  put32(d, 0);
  return d;
}

std::vector<unsigned char> BroadcastDatagram::command(const unsigned char mac[6],
                                                      std::uint16_t command,
                                                      const unsigned char* payload,
                                                      std::size_t length) {
  // Checked before anything is built: 1488 payload bytes pass, 1489 give an empty vector. A
  // command without payload still has its 12 head bytes, so empty always means refused.
  if (length > static_cast<std::size_t>(kMaxCommandSize - kCommandHeadSize)) return {};
  std::vector<unsigned char> d;
  d.reserve(kCommandHeadSize + length);
  d.insert(d.end(), mac, mac + 6);
  put16(d, 0);
  put16(d, command);
  put16(d, static_cast<std::uint16_t>(length));
  if (length) d.insert(d.end(), payload, payload + length);
  return d;
}

std::vector<unsigned char> BroadcastDatagram::requestPayload(std::uint32_t counter,
                                                             std::uint16_t replyPort,
                                                             const unsigned char mac[6],
                                                             const unsigned char* payload,
                                                             std::size_t length) {
  std::vector<unsigned char> d;
  d.reserve(kRequestPrefixSize + length);
  d.insert(d.end(), kRequestMagic, kRequestMagic + 4);
  put32(d, counter);
  put16(d, 0);
  put16(d, replyPort);
  put32(d, 1);
  put32(d, 14);
  // The MAC ends the 26-byte prefix: 4 + 4 + 2 + 2 + 4 + 4 + 6.
  d.insert(d.end(), mac, mac + 6);
  if (length) d.insert(d.end(), payload, payload + length);
  return d;
}

}  // namespace zebplus::detail
