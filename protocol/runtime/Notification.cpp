/*
 * Builds the header of packets the library makes up itself, storing multi-byte fields high byte
 * first.
 */
#include "protocol/runtime/Notification.h"

#include <cstring>

#include "protocol/packet/ZebPacket.h"

namespace zebplus::detail {

void writeNotificationHeader(ZebPacket& packet, std::uint32_t command) {
  unsigned char* wire = packet.wire();
  // Clearing comes first: fields not set below stay zero, and a later clear would wipe those
  // already written.
  std::memset(wire, 0, ZebPacket::kWireBytes);
  wire[0] = 3;
  packet.setTpktLength(ZebPacket::kWireBytes + packet.payloadLength);
  // The command 0x00400020, for example, is stored as the bytes 00 40 00 20.
  wire[ZebPacket::kCommandAt + 0] = static_cast<unsigned char>(command >> 24);
  wire[ZebPacket::kCommandAt + 1] = static_cast<unsigned char>(command >> 16);
  wire[ZebPacket::kCommandAt + 2] = static_cast<unsigned char>(command >> 8);
  wire[ZebPacket::kCommandAt + 3] = static_cast<unsigned char>(command);
  wire[ZebPacket::kActionAt] = 2;
  wire[ZebPacket::kPayloadLengthAt] = static_cast<unsigned char>(packet.payloadLength >> 8);
  wire[ZebPacket::kPayloadLengthAt + 1] = static_cast<unsigned char>(packet.payloadLength);
}

ZebPacket* makeNotification(std::uint32_t command) {
  ZebPacket* packet = ZebPacket::allocate(0);
  // Must precede the header call, which reads it for both length fields.
  packet->payloadLength = 0;
  writeNotificationHeader(*packet, command);
  return packet;
}

}  // namespace zebplus::detail
