/*
 * Produces description text for a caller's buffer in two ways with different contracts. copyText
 * cuts a stored text to fit and counts the terminating zero in its result; writeMinimal formats a
 * text from a binary answer, writes all of it or nothing, and leaves the zero out of its result.
 */
#include "protocol/discovery/detail/DeviceDescription.h"

#include <cstdio>
#include <cstring>

namespace zebplus::detail {
namespace {

std::string dotted(std::uint32_t networkOrder) {
  unsigned char b[4];
  std::memcpy(b, &networkOrder, 4);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

}  // namespace

int DeviceDescription::copyText(const unsigned char* text, int textLength, char* buffer,
                                int length) {
  // With a text of 10 bytes, a buffer of 20 gets 11 bytes and a buffer of 5 gets 4 characters and
  // the zero. A length of 0 would put the zero before the buffer.
  int n = textLength + 1 < length ? textLength + 1 : length;
  if (n - 1 > 0) std::memcpy(buffer, text, static_cast<std::size_t>(n - 1));
  buffer[n - 1] = '\0';
  return n;
}

std::string DeviceDescription::minimal(const types::AutoDetectResponseStruct& a) {
  char text[kMaxMinimalLength + 1];
  const unsigned char* m = a.macAddress;
  std::snprintf(text, sizeof text,
                "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>"
                "<deviceType>OEMExtXX:device:deviceIDYY</deviceType>"
                "<physAddress>%02x-%02x-%02x-%02x-%02x-%02x</physAddress>"
                "<unitIPAddress>%s</unitIPAddress><unitSubnetMask>%s</unitSubnetMask>"
                "<unitGatewayIp>%s</unitGatewayIp></device></root>",
                m[0], m[1], m[2], m[3], m[4], m[5], dotted(a.ipAddress).c_str(),
                dotted(a.subnetMask).c_str(), dotted(a.gateway).c_str());
  return text;
}

int DeviceDescription::writeMinimal(const types::AutoDetectResponseStruct& answer, char* buffer,
                                    int length) {
  std::string text = minimal(answer);
  int size = static_cast<int>(text.size());
  if (size + 1 > length) return -1;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return size;
}

}  // namespace zebplus::detail
