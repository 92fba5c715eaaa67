#pragma once
// DeviceList: all rows of the device lists (the scanned devices and the local PC) and the
// automatic address plan.
//
// The main window owns one by value; the list models read and edit rows only through the
// operations below, the Apply command and the configuration run read the finished plan.
// GUI thread only; not thread-safe.
//
// The plan: starting at `startIp`, the checked rows receive consecutive free addresses in the
// order in which they were checked (`autoOrder`), skipping addresses that other rows occupy. A
// row occupies its newIp if set, else its currentIp. Rows that share a MAC address (one device
// reported several times) form a group: checking, unchecking and address changes apply to the
// whole group, and a group occupies its address once. Typed (pinned) addresses are left alone.
//
// Row operations take the row index (0 .. size()-1); the local PC's entry has its own forms.
// Indices out of range are ignored. References to rows are valid until the next rebuild.
//
// The same rules, written plainly (every lookup walks the rows), are in the test model
// tests/devices/ReferenceDeviceList.h; tests/devices/PlanReferenceTest.cpp drives both with
// the same random operations and compares them. Read it first to learn what the plan does.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "source/src/devices/AddressConflict.h"
#include "source/src/devices/AddressKeys.h"
#include "source/src/devices/DeviceEntry.h"
#include "source/src/devices/DeviceSources.h"
#include "source/src/devices/FlatMap.h"
#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

// How the checked devices get their addresses: the planned (or typed) New IP, or DHCP.
enum class AddressMode { kDhcp, kManual };

class DeviceList {
 public:
  // Reads the local entry from `adapter` (the machine's adapter table by default); rows are
  // read from `reader` (the scanner by default) on rebuildFromScan. Manual mode is 1.
  explicit DeviceList(LocalAdapterSource adapter = systemLocalAdapter(),
                      DeviceInfoReader reader = scannerDeviceInfo(),
                      OnvifDeviceReader onvif = scannerOnvifDevices());

  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  // Rereads every device from the scanner and rebuilds rows, counters and autoOrder. Checks and
  // typed addresses survive for devices still answering with the same current address, type
  // text, ZEB+ port and HTTP port; typed names do not. Ends with reassign().
  //
  // The ONVIF devices of the scan follow the ZEB+ rows: one that shares its MAC with ZEB+ rows
  // marks them as speaking both protocols, and so does one at a ZEB+ row's current address
  // whose MAC matches no ZEB+ row; any other becomes a row of its own (onvifOnly: name, model
  // as type, address, MAC, web port). Such a row occupies its own address in the plan (it is
  // in no MAC group) but can be neither checked nor given an address.
  void rebuildFromScan();

  std::size_t size() const { return rows_.size(); }
  const DeviceEntry& entry(std::size_t row) const { return rows_[row]; }
  const DeviceEntry& localEntry() const { return local_; }
  const IpAddress& lastAssigned() const { return lastAssigned_; }
  const IpAddress& startIp() const { return startIp_; }
  // Whether the run gives the devices planned addresses or lets them ask a DHCP server.
  AddressMode addressMode() const { return addressMode_; }
  void setAddressMode(AddressMode mode) { addressMode_ = mode; }

  // The caller runs the plan again afterwards (setStartIp with the current Start IP).
  void setChecked(std::size_t row, bool value);
  void setLocalChecked(bool value);

  // Stores a new name; the row's own name counts as no change.
  void setNewName(std::size_t row, const std::wstring& text);

  // A set address pins the row (and checks it); an unset one returns it to the automatic plan
  // at the end of autoOrder and recomputes the plan.
  void setNewIpManually(std::size_t row, const IpAddress& address);
  void setLocalNewIpManually(const IpAddress& address);

  void setStartIp(const IpAddress& address);
  // The subnet the plan hands addresses out in: the automatic plan skips its network and
  // broadcast addresses (when the mask leaves more than two) and the gateway's address; a
  // typed one is a conflict. Unset values reserve nothing. Replans when they change.
  void setNetwork(const IpAddress& mask, const IpAddress& gateway);
  const IpAddress& mask() const { return mask_; }
  const IpAddress& gateway() const { return gateway_; }
  // Recomputes every automatic address.
  void reassign();

  // Addresses a host on the link answers for that belongs to no row (found by the address
  // check on the wire): the automatic plan skips them, and a row given one is in conflict.
  // They survive rescans; the caller replans (reassign) after changing them.
  void setInUse(const IpAddress& address, const MacAddress& answeredBy);
  void clearInUse(const IpAddress& address);
  // The hardware address that answered for `address`, or nullptr when it is not known in use.
  const MacAddress* inUseBy(const IpAddress& address) const;

  // Why the entry's new address cannot be handed out (manual mode only): shared with another
  // row, in use by a host outside the list, or a reserved address of the subnet; kNone when it
  // can, or when there is none.
  AddressConflict conflictOf(const DeviceEntry& entry) const;
  // The entry's new address is in conflict (drawn red).
  bool isConflict(const DeviceEntry& entry) const {
    return conflictOf(entry) != AddressConflict::kNone;
  }
  // The plan is complete and free of conflicts, and there is something to do.
  bool canApply() const;

  // Counters of the plan, for the views and for tests.
  int occupancy(const IpAddress& address) const;
  int rowsPerMac(const MacAddress& mac) const;
  // The rows (and possibly the local entry) that receive automatic addresses, in order.
  std::vector<const DeviceEntry*> autoOrder() const;

 private:
  // Entries are numbered: kLocal for the PC, 0 .. size()-1 for the rows. Everything below is
  // per-entry arrays and intrusive lists, so that a rebuild or a plan allocates little.
  static constexpr int kLocal = -1;
  static constexpr int kNone = -2;

  using Key = AddressKeys::Key;
  struct KeyHash {
    std::size_t operator()(Key key) const { return static_cast<std::size_t>(key); }
  };
  struct MacHash {
    std::size_t operator()(const MacAddress& mac) const;
  };
  // One address: how many groups occupy it (a group counts through its first member), and
  // the first of the entries that claim it in the plan's walk (newIp equal to it, or no newIp
  // and currentIp equal to it); the others follow through Links::claimNext, unordered.
  struct Slot {
    int occupancy = 0;
    int firstClaimant = kNone;
  };
  // A MAC group: its members in order (the PC first), linked through Links::groupNext.
  struct Group {
    int first = kNone;
    int last = kNone;
    int size = 0;
    std::uint64_t epoch = 0;  // last plan pass that met the group
  };
  struct Links {
    Key claimed = 0;  // the address it is listed under (when `claiming`)
    int group = -1;
    int groupNext = kNone;
    int claimPrev = kNone;
    int claimNext = kNone;
    int orderPrev = kNone;
    int orderNext = kNone;
    bool claiming = false;
    bool inOrder = false;
  };

  // A checked row of the previous scan as a rescan remembers it (the first row of its device
  // key): the key, its typed address, and the rebuilt rows that are the same device, linked
  // in row order.
  struct Remembered {
    IpAddress ip;
    std::wstring type;
    std::uint16_t zebPort = 0;
    std::uint16_t httpPort = 0;
    bool pinned = false;
    IpAddress newIp;
    int nextSameHash = kNone;
    int firstNewRow = kNone;
    int lastNewRow = kNone;
  };

  DeviceEntry& at(int id) { return id == kLocal ? local_ : rows_[static_cast<std::size_t>(id)]; }
  const DeviceEntry& at(int id) const {
    return id == kLocal ? local_ : rows_[static_cast<std::size_t>(id)];
  }
  Links& links(int id) { return links_[static_cast<std::size_t>(id + 1)]; }
  const Links& links(int id) const { return links_[static_cast<std::size_t>(id + 1)]; }
  Group& groupOf(int id) { return groups_[static_cast<std::size_t>(links(id).group)]; }
  bool validRow(std::size_t row) const { return row < rows_.size(); }

  void clearCounters();
  void addEntryLinks();
  void countEntry(int id, bool alwaysOccupies);
  void addOccupancy(const IpAddress& ip, int delta);
  void dropClaim(int id);
  void updateClaim(int id);
  void storeNewIp(int id, const IpAddress& ip);

  void setNewAddress(int id, const IpAddress& address);
  void setCheckedId(int id, bool value);
  void setNewIpManuallyId(int id, const IpAddress& address);
  std::uint32_t assignNext(int id, std::uint32_t a);
  bool candidateTaken(Key candidate) const;

  void rememberCheckedRows();
  std::size_t addOnvifRows(std::size_t count);
  int sameKeyIn(int firstRemembered, const DeviceEntry& row) const;

  void appendAuto(int id);
  void removeAuto(int id);

  LocalAdapterSource adapter_;
  DeviceInfoReader reader_;
  OnvifDeviceReader onvif_;

  IpAddress startIp_;
  IpAddress mask_;
  IpAddress gateway_;
  IpAddress lastAssigned_;
  std::unordered_map<std::uint32_t, MacAddress> inUse_;  // IPv4 address (host order) -> MAC
  std::vector<DeviceEntry> rows_;
  AddressMode addressMode_ = AddressMode::kManual;
  DeviceEntry local_;

  // Slots whose count and claimants are gone stay until `reassign` compacts the table.
  AddressKeys keys_;
  FlatMap<Key, Slot, KeyHash> slots_;
  std::vector<Group> groups_;
  FlatMap<MacAddress, int, MacHash> groupByMac_;
  std::vector<Links> links_;  // indexed by id + 1
  // A rescan overwrites the rows in place; first it keeps what it needs of the checked ones.
  // Kept between rescans for their room, so that a rescan touches little fresh memory.
  std::vector<Remembered> remembered_;
  FlatMap<std::uint64_t, int, KeyHash> rememberedByHash_;  // device-key hash -> first Remembered
  std::vector<int> rememberedOfRow_;                       // per previous row, kNone if unchecked
  int orderHead_ = kNone;
  int orderTail_ = kNone;
  std::size_t orderSize_ = 0;
  std::uint64_t epoch_ = 0;
};

}  // namespace lanvo
