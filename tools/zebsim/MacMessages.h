#pragma once
// MacMessages: the datagrams that reach a device by its MAC address: set-address (port
// 1759), commands (port 1760) and ZEB+ requests by MAC (port 1757, datagram form with a
// 26-byte address prefix), and the datagram reply to such a request.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/zebsim/Address.h"
#include "tools/zebsim/ZebFrame.h"

namespace zebsim {

constexpr uint16_t kSetAddressPort = 1759;
constexpr uint16_t kCommandPort = 1760;
constexpr uint8_t kMacRequestMagic[4] = {0x4B, 0xA5, 0xC3, 0x55};

struct SetAddressDatagram {
  Mac mac{};
  uint32_t ip = 0, mask = 0, gateway = 0;
};

struct CommandDatagram {
  Mac mac{};
  uint16_t command = 0;
  std::vector<uint8_t> payload;
};

struct MacRequest {
  ZebFrame frame;  // the whole datagram, payload including the prefix
  uint32_t counter = 0;
  uint16_t replyPort = 0;
  Mac mac{};
  std::vector<uint8_t> body;  // the caller's payload after the prefix
};

// Exactly 24 bytes.
std::optional<SetAddressDatagram> decodeSetAddress(std::span<const uint8_t> datagram);
// 12 + n bytes with n the length field; longer or shorter datagrams are refused.
std::optional<CommandDatagram> decodeCommand(std::span<const uint8_t> datagram);
// A request (action 0) whose payload starts with the prefix.
std::optional<MacRequest> decodeMacRequest(std::span<const uint8_t> datagram);
// The snapshot reply payload: 12 bytes (width, height, image length, frame number) and the image.
std::vector<uint8_t> snapshotPayload(uint16_t width, uint16_t height, uint32_t frameNo,
                                     std::span<const uint8_t> jpeg);

}  // namespace zebsim
