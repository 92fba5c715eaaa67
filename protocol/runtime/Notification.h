#pragma once
// Library notification packets: action 2, zero sequence, client id and session id, and a
// command word 0x00CC0020 of the library's making. They never travel on the wire; they reach
// message callbacks (connection events) or a timer's callback. Library-internal.
#include <cstdint>

namespace zebplus::detail {

struct ZebPacket;

// Writes the notification header into `packet` (which keeps its payload and payload length).
void writeNotificationHeader(ZebPacket& packet, std::uint32_t command);

// A fresh notification without payload.
ZebPacket* makeNotification(std::uint32_t command);

}  // namespace zebplus::detail
