#pragma once
// The PC's adapter table: a cached list of the network adapters that have an IPv4 address.
//
// Entry 0, the first usable adapter, stands for the PC everywhere: the local row of the
// device list, the defaults of the Network Settings panel and the adapter whose address a
// configuration run changes. The table holds at most kMaxAdapters entries in the system's
// order. It is loaded on first use and again after each successful address change
// (LocalAddressChange.h), never otherwise. Each adapter's connection name is read through
// the settings store from the registry path
//   \\HKLM\SYSTEM\CurrentControlSet\Control\Network\{4D36E972-E325-11CE-BFC1-08002BE10318}\<adapter>\Connection
// value "Name" (the NetworkManager connection, else the interface name).
//
// Thread-safe: one process-wide re-entrant lock guards the table. `findAdapter` returns a
// reference into the table; hold `adapterTableLock()` while using it. The `adapter...`
// functions return copies taken under the lock.
#include <cstddef>
#include <mutex>
#include <optional>

#include "source/src/localnet/AdapterInfo.h"

namespace lanvo {

constexpr std::size_t kMaxAdapters = 64;

// (Re)fills the table from the system. When the system cannot be asked, the table is loaded
// but empty.
void loadAdapters();

std::recursive_mutex& adapterTableLock();

// With an address: the first entry whose subnet holds it, else entry 0. Without: entry 0.
// Loads the table first if it was never loaded. Caller holds adapterTableLock().
const AdapterInfo& findAdapter(const std::optional<IpAddress>& near = std::nullopt);

// Copies of findAdapter's fields, under the lock.
IpAddress adapterAddress(const std::optional<IpAddress>& near = std::nullopt);
IpAddress adapterMask(const std::optional<IpAddress>& near = std::nullopt);
IpAddress adapterGateway(const std::optional<IpAddress>& near = std::nullopt);
MacAddress adapterMac(const std::optional<IpAddress>& near = std::nullopt);
bool adapterDhcpEnabled(const std::optional<IpAddress>& near = std::nullopt);

// Number of filled entries and a copy of one entry (an empty entry past the count); these
// load the table first if needed.
std::size_t adapterCount();
AdapterInfo adapterEntry(std::size_t index);

}  // namespace lanvo
