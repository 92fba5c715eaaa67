// Fragment joining against a model of it.
//
// Input: a sequence of packets, each as 3 bytes (action byte with flags, command selector,
// payload length) and that many payload bytes. The joiner's output is compared with what a
// plain model of the rule expects: joined payloads byte for byte, a foreign command word as
// local error 0x106, untouched packets passed through, no block leaked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "protocol/packet/ErrorCodes.h"
#include "protocol/packet/FragmentJoiner.h"
#include "protocol/packet/StreamAccess.h"
#include "protocol/packet/ZebHeader.h"
#include "protocol/packet/ZebPacket.h"

using namespace zebplus;
using detail::FragmentJoiner;
using detail::ZebPacket;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using Bytes = std::vector<std::uint8_t>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const long live = ZebPacket::liveBlocks();
  {
    FragmentJoiner joiner;
    std::optional<Bytes> partial;
    std::uint32_t partialCommand = 0;
    std::size_t at = 0;
    while (at + 3 <= size) {
      const std::uint8_t action = data[at];
      const std::uint32_t command = 0x00010030u + (data[at + 1] & 3u) * 0x10000u;
      std::size_t length = data[at + 2];
      at += 3;
      if (length > size - at) length = size - at;
      // With flag 0x40 the first half is payload, the rest counts as value table.
      const int payloadLength =
          (action & 0x40) ? static_cast<int>(length / 2) : static_cast<int>(length);
      ZebPacket* p = ZebPacket::allocate(static_cast<int>(length));
      p->setTpktLength(20 + static_cast<int>(length));
      unsigned char* w = p->wire();
      w[4] = static_cast<unsigned char>(command >> 24);
      w[5] = static_cast<unsigned char>(command >> 16);
      w[6] = static_cast<unsigned char>(command >> 8);
      w[7] = static_cast<unsigned char>(command);
      w[8] = action;
      w[18] = static_cast<unsigned char>(payloadLength >> 8);
      w[19] = static_cast<unsigned char>(payloadLength);
      if (length) std::memcpy(p->payload(), data + at, length);
      at += length;
      check(p->finishReceive());
      check(p->payloadLength == payloadLength);
      const Bytes mine(p->payload(), p->payload() + payloadLength);

      ZebPacket* out = joiner.accept(p);
      if (action & 0x80) {
        check(out == nullptr);
        if (!partial) {
          partial = mine;
          partialCommand = command;
        } else {
          partial->insert(partial->end(), mine.begin(), mine.end());
        }
        continue;
      }
      check(out != nullptr);
      Bytes expected = mine;
      int expectedError = ZebHeader::fromPacket(*out).errorCode;
      if (partial) {
        if (partialCommand == command) {
          expected = *partial;
          expected.insert(expected.end(), mine.begin(), mine.end());
          check((out->actionByte() & 0xC0) == 0);
        } else {
          expected = {0x06};
          check(out->actionByte() == 0xFF);
          check(expectedError == ExtensionMismatch);
        }
        partial.reset();
      }
      check(out->payloadLength == static_cast<int>(expected.size()));
      check(expected.empty() || std::memcmp(out->payload(), expected.data(), expected.size()) == 0);
      ZebInputStream in;
      detail::StreamAccess::adopt(in, out);
      in.skip(in.available());
    }
    check(joiner.pending() == partial.has_value());
  }
  check(ZebPacket::liveBlocks() == live);
  return 0;
}
