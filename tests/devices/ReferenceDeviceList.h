/*
 * Plans new IP addresses for the PC and the scanned devices, which are addressed by id: -1 is the
 * PC, 0 and up are indexes into rows. Checking, typing and scanning maintain the counters and
 * autoOrder, and reassign derives the automatic addresses from them. Outside a rebuild, newIp
 * changes only through setNewAddress, which keeps occupancy in step. A rebuild starts the counters
 * afresh and then restores checks, typed addresses and order from remembered copies.
 */
#pragma once
// The address plan written out step by step, without indexes: every lookup walks the rows.
// It is the yardstick for DeviceList, whose counters and indexes make the same decisions in
// less than quadratic time. Same rules, including how groups count (through their first
// member), that autoOrder holds an entry once, that unchecked entries leave it, that the
// plan leaves typed addresses alone, and that the rebuild keeps the plan order and the PC's
// place in it.
#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/DeviceEntry.h"
#include "source/src/devices/DeviceSources.h"

namespace lanvo::test {

class ReferenceDeviceList {
 public:
  static constexpr int kLocal = -1;

  std::vector<DeviceEntry> rows;
  DeviceEntry local;
  IpAddress startIp, lastAssigned;
  bool manual = true;  // planned addresses; false: DHCP
  // Counts MAC groups per address, each at its first member's new address, or at its current one
  // while no new one is set.
  std::map<IpAddress, int> occupancy;
  // Includes the PC, so a row with the PC's MAC forms a group with it.
  std::map<MacAddress, int> rowsPerMac;
  std::list<int> autoOrder;

  LocalAdapterSource adapter;
  DeviceInfoReader reader;

  // Counts the PC alone; rows stay empty until rebuildFromScan. The PC's MAC is read only here.
  ReferenceDeviceList(LocalAdapterSource a, DeviceInfoReader r)
      : adapter(std::move(a)), reader(std::move(r)) {
    LocalAdapter la = adapter();
    local.currentIp = la.address;
    local.mac = la.mac;
    local.name = local.type = L"Workstation";
    local.deviceClass = 4097;
    rowsPerMac[local.mac] += 1;
    occupancy[local.occupiedIp()] += 1;
  }

  DeviceEntry& at(int id) { return id == kLocal ? local : rows[static_cast<std::size_t>(id)]; }

  // Lists the entries sharing the MAC, the PC first and then rows in table order. The front member
  // is the one occupancy counts, so this order matters.
  std::vector<int> group(int id) {
    const MacAddress mac = at(id).mac;
    if (rowsPerMac[mac] <= 1) return {id};
    std::vector<int> g;
    if (local.mac == mac) g.push_back(kLocal);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      if (rows[static_cast<std::size_t>(i)].mac == mac) g.push_back(i);
    return g;
  }

  bool inOrder(int id) const {
    return std::find(autoOrder.begin(), autoOrder.end(), id) != autoOrder.end();
  }
  void append(int id) {
    if (!inOrder(id)) autoOrder.push_back(id);
  }
  void remove(int id) { autoOrder.remove(id); }

  void setNewAddress(int id, IpAddress address) {
    std::vector<int> g = group(id);
    DeviceEntry& first = at(g.front());
    // Must run before newIp changes, since the old address is read from the entry. Moving a device
    // from .5 to .20 takes one from .5 and adds one to .20.
    occupancy[first.occupiedIp()] -= 1;
    occupancy[address.isSet() ? address : first.currentIp] += 1;
    if (g.size() <= 1) {
      at(id).newIp = address;
      return;
    }
    // The whole group takes over the pin of the edited entry, so callers set pinned before
    // calling.
    bool pinned = at(id).pinned;
    for (int m : g) {
      at(m).newIp = address;
      at(m).pinned = pinned;
    }
  }

  // Changes the check for the whole group but appends only the given id to the order. A planned
  // address stays in place until the next reassign, which clears it once the pin is gone.
  void setChecked(int id, bool value) {
    DeviceEntry& e = at(id);
    if (!value) e.newName.clear();
    if (e.checked == value) return;
    if (value && !e.pinned) append(id);
    for (int m : group(id)) {
      at(m).checked = value;
      if (!value) {
        remove(m);
        at(m).pinned = false;
      }
    }
  }

  void setNewName(int id, const std::wstring& text) {
    at(id).newName = text == at(id).name ? L"" : text;
  }

  void setNewIpManually(int id, IpAddress address) {
    DeviceEntry& e = at(id);
    if (address.isSet()) {
      // Only the edited id leaves the order. Another group member may stay in it, which is why
      // reassign also tests for pins.
      if (e.checked && !e.pinned) remove(id);
      for (int m : group(id)) at(m).checked = true;
      e.pinned = true;
      setNewAddress(id, address);
    } else {
      if (e.checked && e.pinned) append(id);
      e.pinned = false;
      setNewAddress(id, IpAddress());
      reassign();
    }
  }

  void setStartIp(IpAddress a) {
    startIp = a;
    reassign();
  }

  // Releases all automatic addresses first, so that occupancy holds only current and typed ones,
  // then hands out new ones in autoOrder. A MAC met twice is skipped, as its group already got its
  // address through the first member.
  void reassign() {
    lastAssigned = IpAddress();
    if (!local.pinned && local.newIp.isSet()) setNewAddress(kLocal, IpAddress());
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      if (!at(i).pinned && at(i).newIp.isSet()) setNewAddress(i, IpAddress());
    std::uint32_t a = startIp.toHostOrder();
    std::set<MacAddress> met;
    for (int id : autoOrder) {
      if (!met.insert(at(id).mac).second) continue;
      if (at(id).pinned) continue;
      a = assignNext(id, a);
    }
  }

  // Gives id the first free address from a on and returns the one after it. It returns 0 when the
  // range is used up, and then later entries get nothing either.
  std::uint32_t assignNext(int id, std::uint32_t a) {
    while (a != 0) {
      IpAddress c = IpAddress::fromHostOrder(a);
      int n = occupancy.count(c) ? occupancy[c] : 0;
      bool taken = false;
      if (n > 0) {
        auto visit = [&](const DeviceEntry& e) {
          if (e.newIp == c) {
            taken = true;
          } else if (e.currentIp == c && !e.newIp.isSet()) {
            // A checked device without a new address is expected to leave its current one, so it
            // does not block it. If X at .10 is checked and the start is .10, the count falls from
            // 1 to 0 and X gets .10 itself.
            if (!e.checked) taken = true;
            else --n;
          }
        };
        visit(local);
        for (std::size_t i = 0; i < rows.size() && n > 0 && !taken; ++i) visit(rows[i]);
      }
      if (!taken) {
        setNewAddress(id, c);
        lastAssigned = c;
        return a + 1;
      }
      ++a;
    }
    return 0;
  }

  // The count includes the entry itself, so 1 is fine and 2 is a conflict. A group sharing one
  // address counts once and does not conflict with itself.
  bool isConflict(const DeviceEntry& e) {
    return manual && e.newIp.isSet() && occupancy[e.newIp] > 1;
  }

  // Needs at least one change, and a new name alone is enough. In manual mode a single checked
  // entry with no address or a shared one blocks the whole plan.
  bool canApply() {
    bool something = false;
    if (local.checked) {
      if (manual && !(local.newIp.isSet() && occupancy[local.newIp] <= 1)) return false;
      something = true;
    }
    for (auto& e : rows) {
      if (!e.newName.empty()) something = true;
      if (e.checked) {
        something = true;
        if (manual && !(e.newIp.isSet() && occupancy[e.newIp] <= 1)) return false;
      }
    }
    return something;
  }

  // The MAC is not compared. A device that returns with another address is therefore not
  // recognised and loses its check.
  static bool sameDevice(const DeviceEntry& a, const DeviceEntry& b) {
    return a.currentIp == b.currentIp && a.type == b.type && a.zebPort == b.zebPort &&
           a.httpPort == b.httpPort;
  }

  void rebuildFromScan() {
    std::vector<DeviceEntry> checkedMemory;
    std::vector<std::optional<DeviceEntry>> automatic;  // nullopt stands for the PC
    for (auto& e : rows)
      if (e.checked) checkedMemory.push_back(e);
    auto remember = [&](int id) {
      DeviceEntry& e = at(id);
      if (!e.checked || e.pinned) return;
      if (id == kLocal) automatic.push_back(std::nullopt);
      else automatic.push_back(e);
    };
    // Entries in the order come first; then checked ones outside it, such as further members of a
    // group, follow in table order.
    for (int id : autoOrder) remember(id);
    for (int id = kLocal; id < static_cast<int>(rows.size()); ++id)
      if (!inOrder(id)) remember(id);

    rows.clear();
    occupancy.clear();
    rowsPerMac.clear();
    autoOrder.clear();

    LocalAdapter la = adapter();
    // The PC now has its planned address, so its part is done. Writing newIp directly is fine here
    // because occupancy is empty and the PC is counted only below.
    if (local.newIp.isSet() && la.address == local.newIp) {
      local.currentIp = la.address;
      local.newIp = IpAddress();
      local.checked = false;
      local.pinned = false;
    }
    rowsPerMac[local.mac] += 1;
    occupancy[local.occupiedIp()] += 1;

    for (int index = 0;; ++index) {
      char buffer[4096];
      std::memset(buffer, 0, sizeof buffer);
      if (reader(index, buffer, 4095) < 0) break;
      auto entry = DeviceEntry::fromDetails(
          DeviceDetails::fromXml(std::string_view(buffer, strnlen(buffer, 4096))));
      // A skipped answer still uses up a scan index, so row ids and scan indexes can differ.
      if (!entry) continue;
      rows.push_back(*entry);
      int id = static_cast<int>(rows.size()) - 1;
      // Only the first entry of a MAC is counted. This must come before setNewAddress below, which
      // moves that count to the typed address.
      if (++rowsPerMac[entry->mac] == 1) occupancy[entry->currentIp] += 1;
      for (auto& m : checkedMemory) {
        if (!sameDevice(m, rows.back())) continue;
        rows.back().checked = true;
        if (m.pinned) {
          rows.back().pinned = true;
          setNewAddress(id, m.newIp);
        }
        break;
      }
    }

    for (auto& m : automatic) {
      if (!m) {
        if (local.checked && !local.pinned) append(kLocal);
        continue;
      }
      // Rows were renumbered by the scan, so the old order is carried over by matching devices,
      // not by id.
      for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (sameDevice(*m, rows[static_cast<std::size_t>(i)]) &&
            !rows[static_cast<std::size_t>(i)].pinned)
          append(i);
    }
    reassign();
  }
};

}  // namespace lanvo::test
