#pragma once
// The Probe a scan window sends for ONVIF devices (SOAP-over-UDP to 239.255.255.250:3702),
// asking for the types dn:NetworkVideoTransmitter and tds:Device. Internal to zebplus.
// The probe and its repeat carry the same MessageID, so a device answers it once and the
// window tells its ProbeMatches (RelatesTo) from answers to anyone else's Probe.
#include <cstdint>
#include <random>
#include <string>

namespace zebplus::detail {

struct WsDiscoveryProbe {
  static constexpr std::uint16_t kPort = 3702;
  static constexpr std::uint8_t kGroup[4] = {239, 255, 255, 250};
  // The repeat follows the first probe after a random delay in this range.
  static constexpr int kRepeatMinMs = 50;
  static constexpr int kRepeatMaxMs = 250;

  // A fresh "urn:uuid:..." (version 4) from `random`.
  static std::string newMessageId(std::mt19937& random);
  // The Probe envelope with `messageId`.
  static std::string build(const std::string& messageId);
};

}  // namespace zebplus::detail
