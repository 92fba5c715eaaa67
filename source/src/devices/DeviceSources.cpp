#include "source/src/devices/DeviceSources.h"

namespace lanvo {

// Wired to the local adapter table and the scanner once those libraries provide them.
LocalAdapterSource systemLocalAdapter() {
  return [] { return LocalAdapter{}; };
}

DeviceInfoReader scannerDeviceInfo() {
  return [](int, char*, int) { return -1; };
}

}  // namespace lanvo
