/*
 * Converts frames between their structs and big-endian wire bytes. Both encoders share writeHeader
 * and differ only in the TPKT prefix, while decodeFrame builds on decodeHeader and then divides
 * what follows the 16 header bytes.
 */
#include "tools/zebsim/ZebFrame.h"

#include "tools/zebsim/ByteReader.h"
#include "tools/zebsim/ByteWriter.h"

namespace zebsim {

static void writeHeader(ByteWriter& w, const ZebFrameHeader& h, size_t payloadSize) {
  w.u32(h.command);
  w.u8(h.actionByte);
  w.u8(h.sequence);
  w.u16(h.clientId);
  w.u32(h.sessionId);
  w.u16(h.num);
  w.u16(uint16_t(payloadSize));
}

std::vector<uint8_t> encodeTpkt(const ZebFrameHeader& h, std::span<const uint8_t> payload) {
  ByteWriter w;
  w.u8(3);
  w.u8(0);
  // The length covers prefix and header too: a 4-byte payload gives 24. The field has 16 bits, so
  // a payload may hold at most 65515 bytes.
  w.u16(uint16_t(20 + payload.size()));
  writeHeader(w, h, payload.size());
  w.raw(payload.data(), payload.size());
  return w.take();
}

std::vector<uint8_t> encodeDatagram(const ZebFrameHeader& h, std::span<const uint8_t> payload) {
  ByteWriter w;
  writeHeader(w, h, payload.size());
  w.raw(payload.data(), payload.size());
  return w.take();
}

// 0x20 becomes the single byte 20, 0x170 becomes 01 70.
std::vector<uint8_t> errorPayload(int code) {
  if (code <= 0xFF) return {uint8_t(code)};
  return {uint8_t(code >> 8), uint8_t(code)};
}

ZebFrameHeader replyHeader(const ZebFrameHeader& request, uint8_t action, uint16_t clientId) {
  ZebFrameHeader h;
  h.command = request.command;
  h.actionByte = action;
  h.sequence = request.sequence;
  h.clientId = clientId;
  h.sessionId = request.sessionId;
  h.num = request.num;
  return h;
}

bool decodeHeader(std::span<const uint8_t> bytes, ZebFrameHeader& out) {
  ByteReader r(bytes);
  return r.u32(out.command) && r.u8(out.actionByte) && r.u8(out.sequence) && r.u16(out.clientId) &&
         r.u32(out.sessionId) && r.u16(out.num) && r.u16(out.payloadLength);
}

std::optional<ZebFrame> decodeFrame(std::span<const uint8_t> bytes) {
  ZebFrame f;
  if (!decodeHeader(bytes, f.header)) return std::nullopt;
  auto body = bytes.subspan(16);
  // 0xFF has the 0x40 bit set but is not a flag combination, so its body stays whole. With the
  // flag, a payload length of 8 and a 20-byte body give 8 payload bytes and a 12-byte table.
  if (f.header.actionByte != 0xFF && (f.header.actionByte & kFlagValueTable)) {
    if (f.header.payloadLength > body.size()) return std::nullopt;
    f.payload.assign(body.begin(), body.begin() + f.header.payloadLength);
    f.valueTable.assign(body.begin() + f.header.payloadLength, body.end());
  } else {
    f.payload.assign(body.begin(), body.end());
  }
  return f;
}

}  // namespace zebsim
