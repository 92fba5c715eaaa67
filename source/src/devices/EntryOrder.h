#pragma once
// The order of device rows in the device list: one key column chosen by the user (the view's
// sort column), then a fixed sequence of tie-breaks, so that the order of a sorted list never
// depends on the order in which the scanner happened to list the devices.
//
// Keys are the device list's model columns: 0 and 5 the check mark, 1 the displayed name,
// 2 the type text, 3 the current address, 4 the new address, 6 the MAC address, 7 the
// protocols.
#include <string>

#include "source/src/devices/DeviceEntry.h"

namespace lanvo {

// The sort keys by model column.
enum EntryKey : int {
  kKeyChecked = 0,
  kKeyName = 1,
  kKeyType = 2,
  kKeyCurrentIp = 3,
  kKeyNewIp = 4,
  kKeyCheckColumn = 5,  // the hidden check-mark column
  kKeyMac = 6,
  kKeyProtocol = 7,  // the protocols the device answered with (ZEB+ rows first)
};

// The name a row shows: the typed new name if there is one, else the device's own name.
inline const std::wstring& displayedName(const DeviceEntry& e) {
  return e.newName.empty() ? e.name : e.newName;
}

// -1, 0 or 1. The key field decides first: names and types by code unit (case-sensitive, so
// "B" before "b"); addresses by family, bytes and port, a row without a new address after
// every row with one; a checked row before an unchecked one; MAC addresses bytewise. Ties
// continue with name, type, current address, new address, check mark and MAC address, in
// this order, leaving out the key field; after the hidden check column (5) only the MAC
// address breaks a tie. `ascending` false negates the result.
int compareEntries(const DeviceEntry& a, const DeviceEntry& b, int key, bool ascending);

}  // namespace lanvo
