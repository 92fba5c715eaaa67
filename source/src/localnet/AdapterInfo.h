#pragma once
// AdapterInfo: what the application knows about one of the PC's network adapters.
//
// One entry of the adapter table (AdapterTable.h). A plain value; an entry that was never
// filled has an empty name, unset addresses and an all-zero MAC address.
#include <string>

#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

struct AdapterInfo {
  std::string connectionName;  // the name the address change passes to netsh
  IpAddress address;           // first IPv4 address
  IpAddress mask;              // its subnet mask
  IpAddress gateway;           // first default gateway
  MacAddress mac;              // first 6 bytes of the hardware address
  bool dhcpEnabled = false;
  IpAddress dhcpServer;
};

}  // namespace lanvo
