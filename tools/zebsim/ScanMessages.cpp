/*
 * Reads scan requests and builds the two answers a device can give, one binary and one XML. Both
 * describe the same Device and take the address from reportedIp() rather than the ip field, so
 * they agree on it. Only the binary one carries the request id.
 */
#include "tools/zebsim/ScanMessages.h"

#include <cstdio>
#include <cstring>

#include "tools/zebsim/ByteReader.h"
#include "tools/zebsim/ByteWriter.h"

namespace zebsim {

std::optional<ScanRequest> decodeScanRequest(std::span<const uint8_t> datagram) {
  // The size test comes first, so memcmp never reads past a short datagram; the 8 bytes left after
  // the magic are exactly the four fields.
  if (datagram.size() != 12 || std::memcmp(datagram.data(), kScanMagic, 4) != 0)
    return std::nullopt;
  ByteReader r(datagram.subspan(4));
  ScanRequest s;
  r.u32(s.requestId);
  r.u8(s.param1);
  r.u8(s.param2);
  r.u16(s.replyPort);
  return s;
}

// Field order and widths are the wire layout: 4 + 4 + 6 + 1 + 1 + 12 + 3 + 1 = 32 bytes.
std::vector<uint8_t> encodeBinaryAnswer(const Device& d, uint32_t requestId) {
  ByteWriter w;
  w.raw(kScanMagic, 4);
  w.u32(requestId);
  w.raw(d.mac.data(), 6);
  w.u8(3);
  w.u8(d.deviceType());
  w.u32(d.reportedIp());
  w.u32(d.mask);
  w.u32(d.gateway);
  w.zeros(3);
  w.u8(d.deviceSubType());
  return w.take();
}

// Only the text is escaped, so name has to be a valid XML name already, extra_xml keys included.
static void element(std::string& out, const char* name, const std::string& text) {
  out += '<';
  out += name;
  out += '>';
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  out += "</";
  out += name;
  out += '>';
}

std::string buildXmlAnswer(const Device& d) {
  char buf[32];
  std::string x = "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>";
  std::snprintf(buf, sizeof buf, "OEMExtXX:device:deviceID%02d", d.deviceType());
  element(x, "deviceType", buf);
  element(x, "friendlyName", d.friendlyName);
  std::snprintf(buf, sizeof buf, "%08lx:%08lx", (unsigned long)d.serialHigh,
                (unsigned long)d.serialLow);
  element(x, "serialNumber", buf);
  element(x, "physAddress", formatMac(d.mac));
  element(x, "unitIPAddress", formatIp(d.reportedIp()));
  element(x, "unitSubnetMask", formatIp(d.mask));
  element(x, "unitGatewayIp", formatIp(d.gateway));
  element(x, "ZEBPort", std::to_string(d.zebPort));
  element(x, "HTTPPort", std::to_string(d.httpPort));
  element(x, "HTTPSPort", std::to_string(d.httpsPort));
  element(x, "unitName", d.name);
  element(x, "deviceTypeGUI", d.typeGui);
  if (!d.capabilities.empty()) element(x, "deviceCapabilities", d.capabilities);
  if (d.lines) element(x, "Lines", std::to_string(*d.lines));
  element(x, "dhcp", d.dhcp ? "1" : "0");
  // Appended, not merged: an extra element named like one above appears a second time.
  for (const auto& [name, text] : d.extraXml) element(x, name.c_str(), text);
  x += "</device></root>";
  return x;
}

}  // namespace zebsim
