/*
 * Writes and reads the fixed BOOTP header followed by the option list, field by field in wire
 * order. The encoder serves both DISCOVER and REQUEST, which differ in the type byte and the two
 * optional address options. The decoder stops at the first sign of a truncated header or option.
 */
#include "tools/zebsim/DhcpMessages.h"

#include "tools/zebsim/ByteReader.h"
#include "tools/zebsim/ByteWriter.h"

namespace zebsim {

constexpr uint32_t kCookie = 0x63825363;

std::vector<uint8_t> encodeDhcpRequest(uint8_t type, uint32_t xid, const Mac& mac,
                                       const std::string& hostName, uint32_t requested,
                                       uint32_t server) {
  ByteWriter w;
  w.u8(1);  // BOOTREQUEST
  w.u8(1);  // Ethernet
  w.u8(6);
  w.u8(0);
  w.u32(xid);
  w.u16(0);       // secs
  w.u16(0x8000);  // broadcast flag
  w.zeros(16);    // ciaddr yiaddr siaddr giaddr
  w.raw(mac.data(), 6);
  // Fills the rest of the 16-byte hardware address, then the server name (64) and boot file (128)
  // fields.
  w.zeros(10 + 64 + 128);
  w.u32(kCookie);
  w.u8(53);
  w.u8(1);
  w.u8(type);
  w.u8(61);
  // Seven bytes: the hardware type 1 and the six MAC bytes.
  w.u8(7);
  w.u8(1);
  w.raw(mac.data(), 6);
  if (requested) {
    w.u8(50);
    w.u8(4);
    w.u32(requested);
  }
  if (server) {
    w.u8(54);
    w.u8(4);
    w.u32(server);
  }
  if (!hostName.empty()) {
    size_t n = hostName.size() < 63 ? hostName.size() : 63;
    w.u8(12);
    w.u8(uint8_t(n));
    w.raw(hostName.data(), n);
  }
  w.u8(55);
  w.u8(2);
  w.u8(1);
  w.u8(3);
  // 255 ends the options and zeros pad to 300 bytes. A DISCOVER without a host name is 257 bytes
  // here, so 43 zeros follow.
  w.u8(255);
  while (w.size() < 300) w.u8(0);
  return w.take();
}

std::optional<DhcpReply> decodeDhcpReply(std::span<const uint8_t> datagram) {
  ByteReader r(datagram);
  DhcpReply d;
  uint8_t op, htype, hlen, hops;
  uint32_t ciaddr, cookie;
  if (!r.u8(op) || !r.u8(htype) || !r.u8(hlen) || !r.u8(hops) || !r.u32(d.xid) || !r.skip(4) ||
      !r.u32(ciaddr) || !r.u32(d.yiaddr) || !r.skip(8) || !r.bytes(d.chaddr.data(), 6) ||
      !r.skip(10 + 64 + 128) || !r.u32(cookie))
    return std::nullopt;
  if (op != 2 || htype != 1 || hlen != 6 || cookie != kCookie) return std::nullopt;
  for (;;) {
    uint8_t code, len;
    // Running out of data ends the list just as the end option does.
    if (!r.u8(code) || code == 255) break;
    // A pad option has no length byte.
    if (code == 0) continue;
    if (!r.u8(len)) return std::nullopt;
    auto at = r.rest();
    if (at.size() < len) return std::nullopt;
    ByteReader v(at.subspan(0, len));
    if (code == 53 && len == 1) v.u8(d.type);
    if (code == 54 && len == 4) v.u32(d.serverId);
    if (code == 1 && len == 4) v.u32(d.mask);
    // The option may list several routers; the first is taken.
    if (code == 3 && len >= 4) v.u32(d.router);
    r.skip(len);
  }
  // Without a message type this is plain BOOTP, not DHCP.
  if (d.type == 0) return std::nullopt;
  return d;
}

}  // namespace zebsim
