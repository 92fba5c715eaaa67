/*
 * Decodes the three kinds of datagram that name a device by MAC address and builds the snapshot
 * payload. Each decoder refuses a datagram whose length does not fit its layout, so a returned
 * struct has all its fields read.
 */
#include "tools/zebsim/MacMessages.h"

#include <cstring>

#include "tools/zebsim/ByteReader.h"
#include "tools/zebsim/ByteWriter.h"

namespace zebsim {

std::optional<SetAddressDatagram> decodeSetAddress(std::span<const uint8_t> datagram) {
  // The fields take 20 bytes; the last 4 must be there but are not read.
  if (datagram.size() != 24) return std::nullopt;
  SetAddressDatagram s;
  ByteReader r(datagram);
  r.bytes(s.mac.data(), 6);
  r.skip(2);
  r.u32(s.ip);
  r.u32(s.mask);
  r.u32(s.gateway);
  return s;
}

std::optional<CommandDatagram> decodeCommand(std::span<const uint8_t> datagram) {
  CommandDatagram c;
  ByteReader r(datagram);
  uint16_t zero, len;
  if (!r.bytes(c.mac.data(), 6) || !r.u16(zero) || !r.u16(c.command) || !r.u16(len))
    return std::nullopt;
  // A length field of 3 needs exactly 15 bytes in the datagram.
  if (r.remaining() != len) return std::nullopt;
  c.payload.assign(r.rest().begin(), r.rest().end());
  return c;
}

std::optional<MacRequest> decodeMacRequest(std::span<const uint8_t> datagram) {
  auto frame = decodeFrame(datagram);
  // 26 is the prefix, 4 + 4 + 2 + 2 + 4 + 4 + 6 bytes, so the unchecked reads below cannot run
  // short.
  if (!frame || frame->header.action() != kRequest || frame->payload.size() < 26)
    return std::nullopt;
  MacRequest m;
  ByteReader r(frame->payload);
  uint8_t magic[4];
  uint16_t zero;
  uint32_t one, fourteen;
  r.bytes(magic, 4);
  r.u32(m.counter);
  r.u16(zero);
  r.u16(m.replyPort);
  r.u32(one);
  r.u32(fourteen);
  r.bytes(m.mac.data(), 6);
  if (std::memcmp(magic, kMacRequestMagic, 4) != 0) return std::nullopt;
  m.body.assign(r.rest().begin(), r.rest().end());
  // Moved last, because r still reads the frame's payload.
  m.frame = std::move(*frame);
  return m;
}

std::vector<uint8_t> snapshotPayload(uint16_t width, uint16_t height, uint32_t frameNo,
                                     std::span<const uint8_t> jpeg) {
  ByteWriter w;
  w.u16(width);
  w.u16(height);
  w.u32(uint32_t(jpeg.size()));
  w.u32(frameNo);
  w.raw(jpeg.data(), jpeg.size());
  return w.take();
}

}  // namespace zebsim
