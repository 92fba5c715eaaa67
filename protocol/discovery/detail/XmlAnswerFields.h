#pragma once
// The three fields the scanner reads from a device's XML answer: the device address
// ("<unitIPAddress>"), its MAC address ("<physAddress>") and its HTTP port ("<HTTPPort>").
// Internal to the scanner; a pure reader, any thread.
//
// The answer is a datagram, not a C string: every read stays inside the given bytes, and
// a text runs from its element tag to the next '<' or to the end of the datagram.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zebplus::detail {

struct XmlAnswerFields {
  std::uint32_t address = 0;    // network order; 0 when absent or not a dotted IPv4 address
  std::uint16_t httpPort = 80;  // 80 when absent or not a 16-bit decimal number
  bool hasMacElement = false;   // "<physAddress>" occurs at all
  int macFields = 0;            // fields read, as "%2x-%2x-%2x-%2x-%2x-%2x" would
  unsigned char mac[6] = {};
  std::string_view macText;  // the MAC text as it stands, for the log; points into the datagram

  static XmlAnswerFields read(const unsigned char* data, std::size_t length);

  bool hasMac() const { return macFields == 6; }
};

}  // namespace zebplus::detail
