// Cost of building and parsing packets: a typical request (64-byte payload with one host
// name in the value table) and a 60 KB payload, each from the first write to the last read
// through a received copy of the frame, as a connection would see it. The large case is
// also given as a multiple of one memcpy of its bytes, the floor any packet path has.
//
// Last line: "packet: small N ns, large M ns, memcpy ratio R".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchFigure.h"
#include "protocol/packet/PacketSplitter.h"
#include "protocol/packet/StreamAccess.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebInputStream.h"
#include "protocol/packet/ZebOutputStream.h"
#include "protocol/packet/ZebPacket.h"

using namespace zebplus;
using detail::ZebPacket;
using Clock = std::chrono::steady_clock;

namespace {

volatile unsigned long sink;

// What the transport does with a frame that arrived: one block, bytes in, lengths set.
ZebPacket* receive(const ZebPacket* sent) {
  const int capacity = ZebPacket::framedCapacity(sent->wire());
  ZebPacket* p = ZebPacket::allocate(capacity);
  std::memcpy(p->wire(), sent->wire(), static_cast<std::size_t>(capacity) + ZebPacket::kWireBytes);
  p->finishReceive();
  return p;
}

void smallRequest() {
  ZebOutputStream out;
  out.writeULong(0x01000000);
  out.writeUShort(3);
  out.writeUShort(0xFF03);
  out.writeHostId("cam-entrance");
  out.writeString("Entrance camera, north side, 2nd.");
  for (int i = 0; i < 4; ++i) out.writeULong(static_cast<unsigned long>(i));
  out.writeUShort(7);
  ZebPacket* sent = detail::PacketSplitter::build(out, ZebHeader(0x00450031, 0, 9, 0, 0, 1));
  ZebPacket* got = receive(sent);
  ZebPacket::release(sent);
  ZebInputStream in;
  detail::StreamAccess::adopt(in, got);
  const ZebHeader h = ZebHeader::fromPacket(*got);
  unsigned long sum = h.command + in.readULong() + in.readUShort() + in.readUShort();
  char host[64];
  in.readHostId(host, sizeof host);
  char text[64];
  in.readString(text, sizeof text);
  for (int i = 0; i < 4; ++i) sum += in.readULong();
  sum += in.readUShort();
  sink = sum + static_cast<unsigned char>(host[0]) + static_cast<unsigned char>(text[0]);
}

std::vector<unsigned char> large(60 * 1024);
std::vector<unsigned char> largeOut(60 * 1024);

void largePayload() {
  ZebOutputStream out;
  out.write(large.data(), static_cast<int>(large.size()));
  ZebPacket* sent = detail::PacketSplitter::build(out, ZebHeader(0x00460031, 1));
  ZebPacket* got = receive(sent);
  ZebPacket::release(sent);
  ZebInputStream in;
  detail::StreamAccess::adopt(in, got);
  in.read(largeOut.data(), static_cast<int>(largeOut.size()));
  sink = largeOut[largeOut.size() / 2];
}

void copyOnce() {
  std::memcpy(largeOut.data(), large.data(), large.size());
  sink = largeOut[largeOut.size() / 3];
}

// Best of several rounds, in nanoseconds per call: the least disturbed by other load.
template <typename F>
double measure(F f, int calls) {
  for (int i = 0; i < calls / 10 + 1; ++i) f();
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    const double ns =
        std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
    best = std::min(best, ns);
  }
  return best;
}

}  // namespace

int main() {
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<unsigned char>(i * 31);
  const double small = measure(smallRequest, 200000);
  const double big = measure(largePayload, 4000);
  const double copy = measure(copyOnce, 4000);
  std::printf("small request (64-byte payload, one host name): %.0f ns\n", small);
  std::printf("60 KB payload: %.0f ns; one memcpy of 60 KB: %.0f ns\n", big, copy);
  bench::printFigure("small", small, "ns", bench::Better::kLower);
  bench::printFigure("large", big, "ns", bench::Better::kLower);
  bench::printFigure("memcpy-ratio", big / copy, "x", bench::Better::kLower);
  std::printf("packet: small %.0f ns, large %.0f ns, memcpy ratio %.1f\n", small, big, big / copy);
  return 0;
}
