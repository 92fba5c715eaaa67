#include "source/src/devices/DeviceSources.h"

#include <mutex>

#include "protocol/discovery/NetworkScanner.h"
#include "source/src/localnet/AdapterTable.h"

namespace lanvo {

LocalAdapterSource systemLocalAdapter() {
  return [] {
    // Both fields from one entry under one hold of the table lock.
    std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
    const AdapterInfo& first = findAdapter();
    return LocalAdapter{first.address, first.mac};
  };
}

DeviceInfoReader scannerDeviceInfo() {
  return [](int index, char* buffer, int length) {
    return zebplus::NetworkScanner::getDeviceInfo(index, buffer, length);
  };
}

OnvifDeviceReader scannerOnvifDevices() {
  return [] { return zebplus::NetworkScanner::getOnvifDevices(); };
}

}  // namespace lanvo
