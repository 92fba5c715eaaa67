/*
 * Keeps a process-wide copy of the system's adapters and answers lookups from it. Each lookup
 * takes the lock, loads the table if that has not happened yet, and then searches or copies. The
 * functions call one another while holding the lock, which is why it is re-entrant. Only an
 * explicit load refreshes the table after that.
 */
#include "source/src/localnet/AdapterTable.h"

#include <array>
#include <string>

#include "platform/Adapters.h"
#include "settings/Settings.h"

namespace lanvo {
namespace {

constexpr const char* kConnectionKeys =
    "\\\\HKLM\\SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

struct Table {
  std::array<AdapterInfo, kMaxAdapters> entries;
  std::size_t count = 0;
  bool loaded = false;
};

Table& table() {
  static Table t;
  return t;
}

// Test and load happen under one lock, so two threads cannot both find the table unloaded and fill
// it twice.
void ensureLoaded() {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  if (!table().loaded) loadAdapters();
}

std::string connectionName(const std::string& adapterName) {
  // The adapter's system name is the last but one part of the registry path.
  std::string path = std::string(kConnectionKeys) + "\\" + adapterName + "\\Connection";
  tlmlib::Settings settings(path.c_str(), nullptr, tlmlib::Settings::kRegistry);
  return settings.readString("Name", nullptr, nullptr);
}

}  // namespace

std::recursive_mutex& adapterTableLock() {
  static std::recursive_mutex lock;
  return lock;
}

void loadAdapters() {
  // The system is asked before the lock is taken here, so a direct reload does not block readers
  // during the query. A first load through ensureLoaded already holds the lock.
  std::optional<std::vector<platform::adapters::Adapter>> adapters = platform::adapters::list();

  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  Table& t = table();
  // Set even when the system gave no list, so later lookups see an empty table instead of asking
  // again each time.
  t.loaded = true;
  t.count = 0;
  // A reload starts from empty entries, so nothing of a vanished adapter stays behind.
  t.entries.fill(AdapterInfo{});
  if (!adapters) return;
  for (const platform::adapters::Adapter& a : *adapters) {
    if (t.count >= kMaxAdapters) break;
    IpAddress address(a.address);
    // Adapters without an address use up no slot, which makes entry 0 the first adapter that has
    // one.
    if (!address.isSet()) continue;
    AdapterInfo& e = t.entries[t.count];
    e.address = address;
    e.mask = IpAddress(a.mask);
    e.gateway = IpAddress(a.gateway);
    MacAddress::Bytes mac{};
    // A shorter hardware address leaves the remaining bytes zero; a longer one is cut to the size
    // of the MAC.
    for (std::size_t i = 0; i < mac.size() && i < a.hardwareLength; ++i) mac[i] = a.hardware[i];
    e.mac = MacAddress(mac);
    e.dhcpEnabled = a.dhcpEnabled;
    e.dhcpServer = IpAddress(a.dhcpServer);
    e.connectionName = connectionName(a.name);
    ++t.count;
  }
}

const AdapterInfo& findAdapter(const std::optional<IpAddress>& near) {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  ensureLoaded();
  const Table& t = table();
  if (near) {
    for (std::size_t i = 0; i < t.count; ++i)
      if (near->sameSubnet(t.entries[i].address, t.entries[i].mask)) return t.entries[i];
  }
  // Also reached when no subnet matches. In an empty table this entry is blank, so the reference
  // is valid but its address is unset.
  return t.entries[0];
}

IpAddress adapterAddress(const std::optional<IpAddress>& near) {
  // The lock must span the lookup and the copy, because a reload overwrites the entries in place.
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  return findAdapter(near).address;
}

IpAddress adapterMask(const std::optional<IpAddress>& near) {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  return findAdapter(near).mask;
}

IpAddress adapterGateway(const std::optional<IpAddress>& near) {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  return findAdapter(near).gateway;
}

MacAddress adapterMac(const std::optional<IpAddress>& near) {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  return findAdapter(near).mac;
}

bool adapterDhcpEnabled(const std::optional<IpAddress>& near) {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  return findAdapter(near).dhcpEnabled;
}

std::size_t adapterCount() {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  ensureLoaded();
  return table().count;
}

AdapterInfo adapterEntry(std::size_t index) {
  std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
  ensureLoaded();
  // The index is checked against the filled count, not the capacity of the array.
  return index < table().count ? table().entries[index] : AdapterInfo{};
}

}  // namespace lanvo
