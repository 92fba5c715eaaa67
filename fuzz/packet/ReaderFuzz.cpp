// Received packets through every payload reader, value-table look-ups included.
//
// Input: one byte n, then n % 32 operation bytes, then a received frame (TPKT prefix, header,
// payload, value table) or, when it does not start with a valid TPKT prefix, a datagram.
// Each operation byte picks a reader (low nibble) and a length (high nibble). Checked: only
// BadParameter is raised, a failed fixed-size read leaves the position alone, the position
// stays inside the payload, names written through the value table read back unchanged, and
// no packet block is leaked.
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "protocol/packet/Exception.h"
#include "protocol/packet/PacketSplitter.h"
#include "protocol/packet/StreamAccess.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"

using namespace zebplus;
using detail::StreamAccess;
using detail::ZebPacket;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

ZebPacket* receive(const std::uint8_t* frame, std::size_t size) {
  const int capacity = size >= 4 ? ZebPacket::framedCapacity(frame) : -1;
  if (capacity < 0) return ZebPacket::fromDatagram(frame, static_cast<int>(size));
  ZebPacket* p = ZebPacket::allocate(capacity);
  std::size_t n = size < static_cast<std::size_t>(capacity) + 20
                      ? size
                      : static_cast<std::size_t>(capacity) + 20;
  std::memcpy(p->wire(), frame, n);
  if (!p->finishReceive()) {
    ZebPacket::release(p);
    return nullptr;
  }
  return p;
}

// A name written as host id comes back the same, through a real frame.
void nameRoundTrip(const std::uint8_t* data, std::size_t size) {
  char name[48];
  std::size_t n = 0;
  while (n < size && n < sizeof name - 1 && data[n]) {
    name[n] = static_cast<char>(data[n]);
    ++n;
  }
  name[n] = '\0';
  ZebOutputStream out;
  out.enforceValueTable();
  out.writeHostId(name);
  ZebPacket* sent = detail::PacketSplitter::build(out, ZebHeader(1, 1));
  ZebPacket* got = receive(sent->wire(), static_cast<std::size_t>(sent->tpktLength()));
  ZebPacket::release(sent);
  check(got != nullptr);
  ZebInputStream in;
  StreamAccess::adopt(in, got);
  char back[64];
  check(in.readHostId(back, sizeof back) == back);
  check(std::strcmp(back, name) == 0);
}

void run(ZebInputStream& in, std::uint8_t op) {
  const int param = op >> 4;
  char text[64];
  wchar_t wide[16];
  unsigned short units[16];
  unsigned char raw[16];
  sockaddr_in6 address;
  switch (op & 0x0F) {
    case 0: in.readOctet(); break;
    case 1: in.readUShort(); break;
    case 2: in.readULong(); break;
    case 3: in.readULongN(); break;
    case 4: in.read(raw, param); break;
    case 5: in.skip(param - 1); break;
    case 6:
      check(in.readString(text, param + 1) == text);
      check(std::strlen(text) <= static_cast<std::size_t>(param));
      break;
    case 7: check(in.readWString(wide, param) <= param); break;
    case 8: check(in.readWString(units, param) <= param); break;
    case 9: {
      const int len = param * 4;
      char* got = in.readHostId(text, len);
      if (got && len > 0) check(std::strlen(text) < static_cast<std::size_t>(len));
      break;
    }
    case 10:
      in.readHostId(reinterpret_cast<sockaddr*>(&address),
                    param & 1 ? static_cast<int>(sizeof address) : 16);
      break;
    case 11: {
      const ZebHeader h(in);
      check(h.action <= 0x0F || h.action == 0xFF);
      break;
    }
    case 12: {
      // Forward the unread rest with its table, as a relay would.
      ZebOutputStream out(in);
      try {
        ZebPacket* p = detail::PacketSplitter::build(out, ZebHeader(2, 3));
        while (p) {
          ZebPacket* next = p->next;
          ZebPacket::release(p);
          p = next;
        }
      } catch (BadParameterException*) {}
      break;
    }
    case 13: {
      ZebInputStream copy(in);
      check(copy.available() == in.available() && copy.pos() == in.pos());
      if (copy.available() > 0) copy.readOctet();
      break;
    }
    case 14: in.readInt(); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const long live = ZebPacket::liveBlocks();
  {
    const std::size_t ops = data[0] % 32;
    if (size < 1 + ops) return 0;
    const std::uint8_t* frame = data + 1 + ops;
    const std::size_t frameSize = size - 1 - ops;
    if (ops == 31) {
      nameRoundTrip(frame, frameSize);
    } else if (ZebPacket* p = receive(frame, frameSize)) {
      const ZebHeader h = ZebHeader::fromPacket(*p);
      check(h.action <= 0x0F || h.action == 0xFF);
      const int payload = p->payloadLength;
      ZebInputStream in;
      StreamAccess::adopt(in, p);
      for (std::size_t i = 0; i < ops; ++i) {
        const std::uint8_t op = data[1 + i];
        const int before = in.pos();
        try {
          run(in, op);
        } catch (Exception* e) {
          check(e->getCode() == BadParameter);
          const int kind = op & 0x0F;
          if (kind != 7 && kind != 8)
            check(in.pos() == before);  // wide strings consume what they read
        }
        check(in.available() >= 0 && in.pos() + in.available() == payload);
      }
    }
  }
  check(ZebPacket::liveBlocks() == live);
  return 0;
}
