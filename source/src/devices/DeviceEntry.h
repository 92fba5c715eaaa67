#pragma once
// DeviceEntry: one row of the device lists, for a device found by the last scan or for the
// local PC.
//
// Rows are owned by the DeviceList; the list models, the Apply command and the configuration
// run read them, and change them only through the DeviceList's operations (which keep the
// address plan's counters right). GUI thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

class DeviceDetails;

struct DeviceEntry {
  // The protocols the device answered the scan with (bits; a row merged by MAC has both).
  static constexpr std::uint8_t kZeb = 1;
  static constexpr std::uint8_t kOnvif = 2;

  bool checked = false;       // takes part in the next configuration run
  bool pinned = false;        // newIp was typed by the user; the automatic plan leaves it alone
  std::wstring name;          // "unitName", else the "unitIPAddress" text
  std::wstring newName;       // typed new name; empty = no change
  std::wstring type;          // "deviceTypeGUI", else "friendlyName"
  IpAddress currentIp;        // "unitIPAddress"
  IpAddress newIp;            // planned new address; unset = none
  MacAddress mac;             // "physAddress"
  std::uint32_t version = 0;  // second word of "serialNumber"
  std::uint16_t httpPort = 0;
  std::uint16_t httpsPort = 0;
  std::uint16_t zebPort = 0;
  std::int32_t deviceClass = 0;
  std::uint8_t protocols = kZeb;

  // An ONVIF device without ZEB+: listed and planned around, never readdressed by Lanvo.
  bool onvifOnly() const { return protocols == kOnvif; }

  // The address the row occupies in the plan: newIp if set, else currentIp.
  const IpAddress& occupiedIp() const { return newIp.isSet() ? newIp : currentIp; }

  // A fresh row filled from a device's details; nullopt for a device that must never be listed
  // (bits 15-8 of the first serial word are 0xFB). Missing or malformed values give empty
  // strings, zero numbers, unset addresses and an all-zero MAC address.
  static std::optional<DeviceEntry> fromDetails(const DeviceDetails& details);
};

}  // namespace lanvo
