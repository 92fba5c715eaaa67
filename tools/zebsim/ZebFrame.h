#pragma once
// ZebFrame: one ZEB+ packet as the simulated devices see it (16-byte header, payload and
// an optional value table), with its two wire forms: TPKT-framed for TCP and bare for
// datagrams. The encoders build replies and messages; the decoders read requests.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zebsim {

enum ZebAction : uint8_t { kRequest = 0, kReply = 1, kMessage = 2, kErrorReply = 3 };

// Header flags in byte 4, above the action nibble.
constexpr uint8_t kFlagValueTable = 0x40;
constexpr uint8_t kFlagMoreFragments = 0x80;

// Command words the devices know.
constexpr uint32_t kCmdChallenge = 0xFF050C30;
constexpr uint32_t kCmdLogin = 0xFF000C31;
constexpr uint32_t kCmdLiveCheck = 0x002F1030;
constexpr uint32_t kCmdKeepAliveAnswer = 0x002F0830;
constexpr uint32_t kCmdKeepAlive = 0xFF030030;
constexpr uint32_t kCmdSetDns = 0x0A1F0831;
constexpr uint32_t kCmdSetName = 0x00241431;
constexpr uint32_t kCmdSnapshot = 0x099E0C30;

// Device error codes sent in error replies.
constexpr int kErrNotRegistered = 0x20;
constexpr int kErrInvalidClientId = 0x21;
constexpr int kErrInvalidCmd = 0x40;
constexpr int kErrPacketSize = 0x80;
constexpr int kErrAuthorization = 0xA0;

struct ZebFrameHeader {
  uint32_t command = 0;
  uint8_t actionByte = 0;  // action nibble and flags, as on the wire
  uint8_t sequence = 0;
  uint16_t clientId = 0;
  uint32_t sessionId = 0;
  uint16_t num = 0;
  uint16_t payloadLength = 0;  // as read; the encoders compute their own

  uint8_t action() const { return actionByte & 0x0F; }
};

struct ZebFrame {
  ZebFrameHeader header;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> valueTable;  // empty unless flag 0x40
};

// TPKT form: 03 00 LEN(2) header payload. The header's payload length is the payload size.
std::vector<uint8_t> encodeTpkt(const ZebFrameHeader& h, std::span<const uint8_t> payload);
// Datagram form: header payload.
std::vector<uint8_t> encodeDatagram(const ZebFrameHeader& h, std::span<const uint8_t> payload);
// The payload of an error reply: one byte for codes up to 255, else two bytes big-endian.
std::vector<uint8_t> errorPayload(int code);
// A reply header for a request: same command, sequence, session id and num.
ZebFrameHeader replyHeader(const ZebFrameHeader& request, uint8_t action, uint16_t clientId);

// Reads the 16 header bytes; false when fewer are given.
bool decodeHeader(std::span<const uint8_t> bytes, ZebFrameHeader& out);
// Splits header+payload+table (a TPKT packet without its 4-byte prefix, or a datagram).
// With flag 0x40 the header's payload length separates payload and table and must fit;
// without it everything after the header is payload. nullopt when malformed.
std::optional<ZebFrame> decodeFrame(std::span<const uint8_t> bytes);

}  // namespace zebsim
