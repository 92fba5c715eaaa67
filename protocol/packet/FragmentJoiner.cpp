#include "protocol/packet/FragmentJoiner.h"

#include <cstdio>
#include <cstring>

#include "protocol/log/Logger.h"
#include "protocol/packet/ErrorCodes.h"

namespace zebplus::detail {

void FragmentJoiner::reset() {
  ZebPacket::release(partial_);
  partial_ = nullptr;
  discarding_ = false;
}

// May release `into` and return another block, so callers must go on with the result. A failed
// allocation throws before that, and `into` is still theirs to release.
ZebPacket* FragmentJoiner::append(ZebPacket* into, const ZebPacket* fragment) {
  const int need = into->payloadLength + fragment->payloadLength;
  if (need > into->allocated) {
    // Doubling keeps a long run of fragments linear in its total size.
    long long capacity = 2LL * into->allocated;
    if (capacity < need) capacity = need;
    // Callers have checked `need` against the cap, so this cut cannot fall below it: 10 MiB
    // allocated doubles to 20 and is cut to 16.
    if (capacity > kMaxJoined) capacity = kMaxJoined;
    ZebPacket* bigger = ZebPacket::allocate(static_cast<int>(capacity));
    std::memcpy(bigger->wire(), into->wire(),
                ZebPacket::kWireBytes + static_cast<std::size_t>(into->payloadLength));
    bigger->payloadLength = into->payloadLength;
    bigger->source = into->source;
    ZebPacket::release(into);
    into = bigger;
  }
  std::memcpy(into->payload() + into->payloadLength, fragment->payload(),
              static_cast<std::size_t>(fragment->payloadLength));
  into->payloadLength = need;
  const int framed = ZebPacket::kWireBytes + need;
  // The length field saturates at 16 bits; `payloadLength` holds the real size.
  into->setTpktLength(framed > 0xFFFF ? 0xFFFF : framed);
  return into;
}

ZebPacket* FragmentJoiner::accept(ZebPacket* packet) {
  if (!packet) return nullptr;
  if (packet->hasMoreFragments()) {
    if (discarding_) {
      ZebPacket::release(packet);
      return nullptr;
    }
    if (!partial_) {
      // Stored without its flags: the joined payload overwrites any table behind it.
      packet->wire()[ZebPacket::kActionAt] &=
          static_cast<unsigned char>(~(ZebPacket::kFlagMoreFragments | ZebPacket::kFlagValueTable));
      partial_ = packet;
      return nullptr;
    }
    if (static_cast<long long>(partial_->payloadLength) + packet->payloadLength > kMaxJoined) {
      ZebPacket::release(partial_);
      ZebPacket::release(packet);
      partial_ = nullptr;
      discarding_ = true;
      return nullptr;
    }
    try {
      partial_ = append(partial_, packet);
    } catch (...) {
      ZebPacket::release(packet);
      reset();
      throw;
    }
    ZebPacket::release(packet);
    return nullptr;
  }

  if (discarding_) {
    discarding_ = false;
    packet->makeLocalError(ExtensionMismatch);
    return packet;
  }
  if (!partial_) return packet;

  ZebPacket* partial = partial_;
  partial_ = nullptr;
  if (partial->command() != packet->command()) {
    // Never on standard output: there a program writes its results (lanvo-cli's JSON).
    Logger::process().warn("recv", "extensions-mismatch");
    ZebPacket::release(partial);
    packet->makeLocalError(ExtensionMismatch);
    return packet;
  }
  if (static_cast<long long>(partial->payloadLength) + packet->payloadLength > kMaxJoined) {
    ZebPacket::release(partial);
    packet->makeLocalError(ExtensionMismatch);
    return packet;
  }
  ZebPacket* joined;
  try {
    joined = append(partial, packet);
  } catch (...) {
    ZebPacket::release(partial);
    ZebPacket::release(packet);
    throw;
  }
  ZebPacket::release(packet);
  return joined;
}

}  // namespace zebplus::detail
