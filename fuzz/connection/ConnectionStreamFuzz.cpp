// Fuzz target: bytes as a device would send them on a registered TCP connection, through the
// TPKT reader, fragment joining, the message path (sequence check, keep-alive answer,
// subscribers) and reply matching against a few pending requests. No socket: the bytes are
// fed to the connection's receive path directly, and the connection has no link, so nothing
// it answers leaves the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/connection/TcpConnection.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/runtime/Runtime.h"

namespace {

using namespace zebplus;
using namespace zebplus::detail;

// Reads whatever the packet offers, as an application would.
void onPacket(void*, const ZebHeader& header, ZebInputStream& in) {
  if (header.errorCode != 0) return;
  char text[64];
  while (in.available() >= 4) in.readULong();
  if (in.available() > 0) in.readString(text, sizeof text);
}

TcpConnection& connection() {
  static TcpConnection* c = [] {
    Runtime& rt = Runtime::instance();
    std::lock_guard<LibraryLock> hold(rt.lock());
    auto made = std::make_unique<TcpConnection>("zebp://192.0.2.1");
    TcpConnection* raw = made.get();
    rt.addConnection(std::move(made));
    // Registered before anything is subscribed: an idle connection would start connecting.
    raw->setState(Connection::kRegistered);
    raw->registerMessageCallback(&onPacket, raw, nullptr, -1);
    const unsigned long codes[] = {0x12340000, 0xFF030000};
    static int filtered = 0;
    raw->subscribeMessageCallback(&onPacket, &filtered, codes, 2);
    return raw;
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TcpConnection& c = connection();
  Runtime& rt = Runtime::instance();
  std::lock_guard<LibraryLock> hold(rt.lock());
  // Registered without a socket: replies and messages are handled, nothing is sent.
  c.setState(Connection::kRegistered);
  for (std::uint32_t command : {0x002F1030u, 0x0A1F0831u}) {
    for (int i = 0; i < 3; ++i) {
      ZebOutputStream out;
      out.writeULong(command);
      const int sequence = c.allocateSequence(command);
      out.getZebPacket(ZebHeader(command, 0, sequence, 0, 0, 1));
      ZebPacket* p = out.extractPacket();
      p->remainingMs = 5000;
      p->callback = &onPacket;
      p->context = &c;
      c.addSent(p);
    }
  }
  c.feed(data, size);
  // Everything still pending completes as reset, so nothing piles up between inputs.
  c.close(0, "fuzz input done");
  c.age(1);
  c.setState(Connection::kRegistered);
  return 0;
}
