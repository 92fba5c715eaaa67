#pragma once
// Where a DeviceList gets its data: the local PC's first usable adapter and the scanner's
// published device descriptions. Both are plain functions so that tests (and the headless
// tool) can feed recorded data instead of the machine's adapters and a live scan.
#include <functional>
#include <vector>

#include "protocol/discovery/OnvifDevice.h"

#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

// The first usable adapter of the PC; unset/all-zero when it has none.
struct LocalAdapter {
  IpAddress address;
  MacAddress mac;
};

using LocalAdapterSource = std::function<LocalAdapter()>;

// Same contract as NetworkScanner::getDeviceInfo(index, buffer, length): the description of
// the index-th device of the published scan into buffer (at most length bytes, zero
// terminated), a negative result past the last device.
using DeviceInfoReader = std::function<int(int index, char* buffer, int length)>;

// The ONVIF devices of the published scan (empty when the scan did not look for them).
using OnvifDeviceReader = std::function<std::vector<zebplus::types::OnvifDevice>()>;

// The machine's first usable adapter from the local adapter table.
LocalAdapterSource systemLocalAdapter();
// The discovery library's published scan.
DeviceInfoReader scannerDeviceInfo();
OnvifDeviceReader scannerOnvifDevices();

}  // namespace lanvo
