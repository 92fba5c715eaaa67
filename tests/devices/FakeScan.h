#pragma once
// Recorded device descriptions for the device-list tests: XML texts in the form the devices
// send them, and a reader with the scanner's getDeviceInfo contract over a list of such texts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "protocol/discovery/OnvifDevice.h"

namespace lanvo::test {

struct FakeDevice {
  std::string ip = "192.168.0.100";
  std::string mac = "00-1b-2c-00-00-01";
  int typeNumber = 5;
  std::string friendlyName = "Cam";
  std::uint32_t serialHigh = 0x05000100;
  std::uint32_t serialLow = 0x00010203;
  int zebPort = 1756;
  int httpPort = 80;
  int httpsPort = 443;
  std::optional<std::string> unitName;
  std::optional<std::string> typeGui;
  std::optional<std::string> capabilities;
  std::optional<std::string> lines;
};

// A device's own answer: the library responder's elements in their order, then the extras.
inline std::string deviceXml(const FakeDevice& d) {
  char buf[2048];
  std::snprintf(buf, sizeof buf,
                "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>"
                "<deviceType>OEMExtXX:device:deviceID%02d</deviceType>"
                "<friendlyName>%s</friendlyName>"
                "<serialNumber>%08x:%08x</serialNumber>"
                "<physAddress>%s</physAddress>"
                "<unitIPAddress>%s</unitIPAddress>"
                "<unitSubnetMask>255.255.255.0</unitSubnetMask>"
                "<unitGatewayIp>192.168.0.1</unitGatewayIp>"
                "<ZEBPort>%d</ZEBPort><HTTPPort>%d</HTTPPort><HTTPSPort>%d</HTTPSPort>",
                d.typeNumber, d.friendlyName.c_str(), d.serialHigh, d.serialLow, d.mac.c_str(),
                d.ip.c_str(), d.zebPort, d.httpPort, d.httpsPort);
  std::string s = buf;
  if (d.unitName) s += "<unitName>" + *d.unitName + "</unitName>";
  if (d.typeGui) s += "<deviceTypeGUI>" + *d.typeGui + "</deviceTypeGUI>";
  if (d.capabilities) s += "<deviceCapabilities>" + *d.capabilities + "</deviceCapabilities>";
  if (d.lines) s += "<Lines>" + *d.lines + "</Lines>";
  return s + "</device></root>";
}

// The scanner's contract: -1 past the end, else the text cut to length - 1 bytes plus a zero,
// returning the bytes written. Records what the caller handed in.
struct FakeScan {
  std::vector<std::string> texts;
  std::vector<zebplus::types::OnvifDevice> onvif;  // the scan's ONVIF devices
  int calls = 0;
  bool sawDirtyBuffer = false;
  int lastLength = 0;

  int read(int index, char* buffer, int length) {
    ++calls;
    lastLength = length;
    for (int i = 0; i < 4096; ++i)
      if (buffer[i] != 0) sawDirtyBuffer = true;
    if (index < 0 || index >= static_cast<int>(texts.size())) return -1;
    const std::string& t = texts[static_cast<std::size_t>(index)];
    int n = std::min<int>(length, static_cast<int>(t.size()) + 1);
    std::memcpy(buffer, t.data(), static_cast<std::size_t>(n - 1));
    buffer[n - 1] = 0;
    return n;
  }
};

}  // namespace lanvo::test
