#pragma once
// Device: one simulated device: what it is (identity, ports, credentials), how it behaves
// (the fault switches) and what it currently has (address, name, DNS). Plain data, filled
// from a fleet (Fleet.h) and changed by the services when a client configures the device.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/zebsim/Address.h"

namespace zebsim {

// A fault rule for ZEB+ requests: the first rule whose command matches (any command when
// unset) and that has uses left decides what happens to the request.
struct ZebFault {
  enum class Kind { Error, Delay, Silent, Reset, Garbage };
  std::optional<uint32_t> command;
  Kind kind = Kind::Error;
  int code = 0xFF;  // Error: the code of the error reply
  int delayMs = 0;  // Delay: the answer leaves this much later
  int times = -1;   // uses left; -1 = unlimited
};

enum class AnswerSet { Both, Binary, Xml, None };
enum class BroadcastMode { Auto, Always, Never };

struct Device {
  // Identity and what the device reports.
  std::string name;  // unitName
  std::string friendlyName;
  std::string typeGui;       // deviceTypeGUI
  std::string capabilities;  // deviceCapabilities, omitted when empty
  std::optional<int> lines;  // Lines, omitted when unset
  uint32_t serialHigh = 0;   // its top byte is the device type number
  uint32_t serialLow = 0;    // shown as firmware version
  Mac mac{};
  uint32_t ip = 0, mask = 0, gateway = 0;
  bool dhcp = false;
  uint16_t httpPort = 80, httpsPort = 443, zebPort = 1756;
  std::map<std::string, std::string> extraXml;  // further elements, appended as given

  // Login.
  std::string user = "mavu";
  std::string password;
  bool challenge = true;  // false: answers the challenge request with error 0x40
  int privilege = 3;
  int registerResult = 1;
  int loginError = 0xA0;

  // Scan behaviour.
  AnswerSet answers = AnswerSet::Both;
  bool xmlFirst = false;
  int dropBinaryPct = 0, dropXmlPct = 0;
  int duplicates = 0;  // extra copies of the binary answer
  bool foreignRequestId = false;
  BroadcastMode broadcast = BroadcastMode::Auto;
  int answerDelayMs = 0;

  // Commands by MAC.
  int setAddressDelayMs = 300;
  int rebootMs = 0;  // silent this long after taking a new address
  // After taking a new address the scan answers report 0.0.0.0 (or a 169.254.0.0/16
  // address) this long, as real devices do while they restart; 0: off.
  int reportZeroIpMs = 0;
  int reportLinkLocalMs = 0;
  bool ignoreSetAddress = false;
  uint32_t takeIp = 0;  // set-address takes this address instead of the one sent (0: off)
  int dhcpDelayMs = 300;
  bool ignoreCommands = false;
  bool snapshot = true;
  int macRequestError = 0x40;
  int macRequestDelayMs = 0;  // a request by MAC (the snapshot) is answered this much later

  // ZEB+ sessions.
  int keepAliveMs = 10000;     // 0: no keep-alive messages
  int keepAliveSkipEvery = 0;  // every Nth keep-alive skips a sequence number
  std::vector<ZebFault> faults;

  // Run-time state.
  std::string dns;
  int64_t silentUntil = 0;            // monotonic ms; nothing is answered before
  std::optional<uint32_t> restartIp;  // what the scan answers report instead of `ip`
  int blinks = 0;
  uint16_t nextClientId = 1;

  uint8_t deviceType() const { return uint8_t(serialHigh >> 24); }
  uint8_t deviceSubType() const {
    return (deviceType() & 0xF0) == 0xF0 ? uint8_t(serialHigh >> 8) : 0;
  }
  // The address the scan answers carry.
  uint32_t reportedIp() const { return restartIp ? *restartIp : ip; }
  bool sameSubnet(uint32_t other) const { return (other & mask) == (ip & mask); }
};

}  // namespace zebsim
