#pragma once
// The ONVIF devices of one scan window: every WS-Discovery datagram heard during it is read
// (WsDiscoveryMessage) and kept, told apart by endpoint reference. Internal to zebplus; pure,
// so the rules are tested on bytes. Lock held by the caller (the scanner's worker).
//
// The rules:
// - a ProbeMatches counts only when it relates to this window's probe (its MessageID);
// - a Hello adds its device, a Bye removes it;
// - an endpoint belongs to the address that first answered for it in the window: the same
//   endpoint from another address (a forged or copied endpoint) is refused, and so is a
//   Bye for it from another address;
// - a device's later answers from its own address replace its values when they are at
//   least as new (metadata version);
// - at most kMaxDevices devices; anything refused is counted, so a caller can report it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/discovery/OnvifDevice.h"
#include "protocol/discovery/detail/WsDiscoveryMessage.h"

namespace zebplus::detail {

class OnvifCollector {
 public:
  static constexpr std::size_t kMaxDevices = 20000;

  enum class Outcome {
    kAdded,    // a device new in this window
    kUpdated,  // a device heard again (the probe's repeat, a Hello after the match)
    kRemoved,  // a Bye for a known device
    kIgnored,  // harmless but of no use: another client's Probe, a Bye for an unknown device
    kRefused,  // hostile or broken: counted
  };
  struct Result {
    Outcome outcome = Outcome::kIgnored;
    WsDiscoveryError error = WsDiscoveryError::kNone;  // kRefused for a reading error
    const char* reason = "";                           // kRefused: in words
  };

  explicit OnvifCollector(std::string messageId) : messageId_(std::move(messageId)) {}

  // One datagram from `sender` (IPv4, network order).
  Result accept(const unsigned char* data, std::size_t length, std::uint32_t sender);

  // The devices heard and not said goodbye, in the order first heard.
  std::vector<types::OnvifDevice> devices() const;
  std::uint64_t refused() const { return refused_; }
  const std::string& messageId() const { return messageId_; }

 private:
  struct Kept {
    types::OnvifDevice device;
    bool gone = false;
  };
  Result refuse(const char* reason, WsDiscoveryError error = WsDiscoveryError::kNone);
  Result keep(const WsDiscoveryMatch& match, std::uint32_t sender, bool probeMatch);

  std::string messageId_;
  std::vector<Kept> kept_;
  std::unordered_map<std::string, std::size_t> byEndpoint_;
  std::uint64_t refused_ = 0;
};

}  // namespace zebplus::detail
