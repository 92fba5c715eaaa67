#pragma once
// DhcpMessages: the few BOOTP/DHCP messages (RFC 2131/2132) a simulated device exchanges
// with the lab's DHCP server when it is switched to DHCP: it sends DISCOVER and REQUEST
// with its own MAC as hardware address and client id, and reads OFFER, ACK and NAK.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/zebsim/Address.h"

namespace zebsim {

enum DhcpType : uint8_t {
  kDhcpDiscover = 1,
  kDhcpOffer = 2,
  kDhcpRequest = 3,
  kDhcpAck = 5,
  kDhcpNak = 6
};

struct DhcpReply {
  uint32_t xid = 0;
  Mac chaddr{};
  uint8_t type = 0;
  uint32_t yiaddr = 0;
  uint32_t serverId = 0;
  uint32_t mask = 0;
  uint32_t router = 0;
};

// DISCOVER (requested = 0, server = 0) or REQUEST for `requested` from `server`. The
// broadcast flag is set so the server answers to 255.255.255.255.
std::vector<uint8_t> encodeDhcpRequest(uint8_t type, uint32_t xid, const Mac& mac,
                                       const std::string& hostName, uint32_t requested,
                                       uint32_t server);
// A server message (op 2) with a message-type option; nullopt otherwise.
std::optional<DhcpReply> decodeDhcpReply(std::span<const uint8_t> datagram);

}  // namespace zebsim
