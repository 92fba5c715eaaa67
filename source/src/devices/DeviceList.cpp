#include "source/src/devices/DeviceList.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "source/src/devices/DeviceClass.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/Utf8.h"
#include "source/src/devices/Translate.h"

namespace lanvo {
namespace {

// The same-device test of a rescan: current address, type text, ZEB+ port and HTTP port.
struct DeviceKey {
  IpAddress ip;
  std::wstring_view type;
  std::uint16_t zebPort = 0;
  std::uint16_t httpPort = 0;

  static DeviceKey of(const DeviceEntry& e) { return {e.currentIp, e.type, e.zebPort, e.httpPort}; }
  bool operator==(const DeviceKey&) const = default;
};

std::size_t hashIp(const IpAddress& ip) {
  std::uint64_t h = static_cast<std::uint64_t>(ip.family()) << 48 | ip.port();
  if (ip.isIPv6()) {
    const auto* b = ip.ipv6().sin6_addr.s6_addr;
    for (int i = 0; i < 16; ++i) h = h * 1099511628211ull + b[i];
  } else {
    h ^= static_cast<std::uint64_t>(ip.ipv4().sin_addr.s_addr) << 16;
  }
  return static_cast<std::size_t>(h);
}

std::uint64_t hashKey(const DeviceKey& k) {
  std::uint64_t h = hashIp(k.ip) * 0x9e3779b97f4a7c15ull;
  h ^= std::hash<std::wstring_view>()(k.type) + (h << 6) + (h >> 2);
  return h * 31 + (static_cast<std::uint64_t>(k.zebPort) << 16 | k.httpPort);
}

constexpr int kBufferSize = 4096;

// A first scan of thousands of devices grows the per-row arrays four-fold rather than
// two-fold: every copy lands on fresh pages, which cost more than the copying itself.
template <class T>
void growForOneMore(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(64, 4 * v.capacity()));
}

}  // namespace

std::size_t DeviceList::MacHash::operator()(const MacAddress& mac) const {
  std::uint64_t v = 0;
  for (auto b : mac.bytes()) v = v << 8 | b;
  return std::hash<std::uint64_t>()(v * 0x9e3779b97f4a7c15ull);
}

DeviceList::DeviceList(LocalAdapterSource adapter, DeviceInfoReader reader, OnvifDeviceReader onvif)
    : adapter_(std::move(adapter)), reader_(std::move(reader)), onvif_(std::move(onvif)) {
  LocalAdapter a = adapter_ ? adapter_() : LocalAdapter{};
  local_.currentIp = a.address;
  local_.mac = a.mac;
  // TRANSLATORS: this PC, as its row in the list names it (name and type).
  local_.name = translate(L"Workstation");
  local_.type = local_.name;
  local_.deviceClass = kWorkstationClass;
  clearCounters();
  countEntry(kLocal, true);
}

// ---------------------------------------------------------------------------------------------
// Counters

void DeviceList::clearCounters() {
  slots_.clear();
  keys_.clear();
  groups_.clear();
  groupByMac_.clear();
  links_.assign(1, Links{});
  orderHead_ = orderTail_ = kNone;
  orderSize_ = 0;
}

void DeviceList::addEntryLinks() { links_.emplace_back(); }

void DeviceList::countEntry(int id, bool alwaysOccupies) {
  int groupId;
  if (at(id).onvifOnly()) {
    // Never ticked, so a group would only hide an address: each occupies its own (a MAC
    // unknown, or one that a router or a shared host answers for several addresses).
    groupId = static_cast<int>(groups_.size());
    groups_.emplace_back();
  } else {
    auto [group, inserted] = groupByMac_.tryEmplace(at(id).mac);
    if (inserted) {
      *group = static_cast<int>(groups_.size());
      groups_.emplace_back();
    }
    groupId = *group;
  }
  links(id).group = groupId;
  Group& g = groups_[static_cast<std::size_t>(groupId)];
  if (g.last == kNone) g.first = id;
  else links(g.last).groupNext = id;
  g.last = id;
  ++g.size;
  // A group occupies its address once: only its first member is counted.
  if (alwaysOccupies || g.size == 1) addOccupancy(at(id).occupiedIp(), +1);
  updateClaim(id);
}

void DeviceList::addOccupancy(const IpAddress& ip, int delta) {
  slots_[keys_.key(ip)].occupancy += delta;
}

// Moves the entry's claim to the address it occupies now.
void DeviceList::updateClaim(int id) {
  const IpAddress& now = at(id).occupiedIp();
  if (!now.isSet()) {  // the plan never looks at the unset address
    dropClaim(id);
    return;
  }
  const Key key = keys_.key(now);
  if (links(id).claiming && links(id).claimed == key) return;
  dropClaim(id);
  Slot& slot = slots_[key];
  Links& l = links(id);
  l.claiming = true;
  l.claimed = key;
  l.claimPrev = kNone;
  l.claimNext = slot.firstClaimant;
  if (slot.firstClaimant != kNone) links(slot.firstClaimant).claimPrev = id;
  slot.firstClaimant = id;
}

void DeviceList::dropClaim(int id) {
  Links& l = links(id);
  if (!l.claiming) return;
  if (l.claimPrev == kNone) slots_.find(l.claimed)->firstClaimant = l.claimNext;
  else links(l.claimPrev).claimNext = l.claimNext;
  if (l.claimNext != kNone) links(l.claimNext).claimPrev = l.claimPrev;
  l.claiming = false;
  l.claimPrev = l.claimNext = kNone;
}

void DeviceList::storeNewIp(int id, const IpAddress& ip) {
  at(id).newIp = ip;
  updateClaim(id);
}

int DeviceList::occupancy(const IpAddress& address) const {
  const std::optional<Key> key = keys_.find(address);
  const Slot* slot = key ? slots_.find(*key) : nullptr;
  return slot ? slot->occupancy : 0;
}

int DeviceList::rowsPerMac(const MacAddress& mac) const {
  const int* group = groupByMac_.find(mac);
  return group ? groups_[static_cast<std::size_t>(*group)].size : 0;
}

// ---------------------------------------------------------------------------------------------
// autoOrder: an intrusive list over the entries; an entry is in it at most once.

void DeviceList::appendAuto(int id) {
  Links& l = links(id);
  if (l.inOrder) return;
  l.inOrder = true;
  l.orderPrev = orderTail_;
  l.orderNext = kNone;
  if (orderTail_ == kNone) orderHead_ = id;
  else links(orderTail_).orderNext = id;
  orderTail_ = id;
  ++orderSize_;
}

void DeviceList::removeAuto(int id) {
  Links& l = links(id);
  if (!l.inOrder) return;
  if (l.orderPrev == kNone) orderHead_ = l.orderNext;
  else links(l.orderPrev).orderNext = l.orderNext;
  if (l.orderNext == kNone) orderTail_ = l.orderPrev;
  else links(l.orderNext).orderPrev = l.orderPrev;
  l.inOrder = false;
  l.orderPrev = l.orderNext = kNone;
  --orderSize_;
}

std::vector<const DeviceEntry*> DeviceList::autoOrder() const {
  std::vector<const DeviceEntry*> out;
  out.reserve(orderSize_);
  for (int id = orderHead_; id != kNone; id = links(id).orderNext) out.push_back(&at(id));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Setting a new address

void DeviceList::setNewAddress(int id, const IpAddress& addressIn) {
  const IpAddress address = addressIn;  // may alias a row's field that changes below
  Group& group = groupOf(id);
  // The group's count lives at the address of its first member, the one counted on rebuild;
  // moving it through any other member would leak counts when members' addresses differ.
  const DeviceEntry& first = at(group.first);
  addOccupancy(first.occupiedIp(), -1);
  addOccupancy(address.isSet() ? address : first.currentIp, +1);
  if (group.size <= 1) {
    storeNewIp(id, address);
    return;
  }
  const bool pinned = at(id).pinned;
  for (int m = group.first; m != kNone; m = links(m).groupNext) {
    storeNewIp(m, address);
    at(m).pinned = pinned;
  }
}

// ---------------------------------------------------------------------------------------------
// Row operations

void DeviceList::setCheckedId(int id, bool value) {
  DeviceEntry& e = at(id);
  if (value && e.onvifOnly()) return;  // Lanvo changes the addresses of ZEB+ devices only
  if (!value) e.newName.clear();
  if (e.checked == value) return;
  if (value && !e.pinned) appendAuto(id);
  for (int m = groupOf(id).first; m != kNone; m = links(m).groupNext) {
    DeviceEntry& r = at(m);
    r.checked = value;
    if (!value) {
      // An unchecked row never takes part in the plan, even one pinned through its group.
      removeAuto(m);
      r.pinned = false;
    }
  }
}

void DeviceList::setChecked(std::size_t row, bool value) {
  if (validRow(row)) setCheckedId(static_cast<int>(row), value);
}

void DeviceList::setLocalChecked(bool value) { setCheckedId(kLocal, value); }

void DeviceList::setNewName(std::size_t row, const std::wstring& text) {
  if (!validRow(row)) return;
  DeviceEntry& e = rows_[row];
  e.newName = text == e.name ? std::wstring() : text;
}

void DeviceList::setNewIpManuallyId(int id, const IpAddress& addressIn) {
  const IpAddress address = addressIn;
  DeviceEntry& e = at(id);
  if (e.onvifOnly()) return;
  if (address.isSet()) {
    if (e.checked && !e.pinned) removeAuto(id);
    // Checking applies to the whole group, as with the check box.
    for (int m = groupOf(id).first; m != kNone; m = links(m).groupNext) at(m).checked = true;
    e.pinned = true;
    setNewAddress(id, address);
  } else {
    if (e.checked && e.pinned) appendAuto(id);
    e.pinned = false;
    setNewAddress(id, IpAddress());
    reassign();
  }
}

void DeviceList::setNewIpManually(std::size_t row, const IpAddress& address) {
  if (validRow(row)) setNewIpManuallyId(static_cast<int>(row), address);
}

void DeviceList::setLocalNewIpManually(const IpAddress& address) {
  setNewIpManuallyId(kLocal, address);
}

void DeviceList::setStartIp(const IpAddress& address) {
  startIp_ = address;
  reassign();
}

void DeviceList::setNetwork(const IpAddress& mask, const IpAddress& gateway) {
  if (mask == mask_ && gateway == gateway_) return;
  mask_ = mask;
  gateway_ = gateway;
  reassign();
}

// ---------------------------------------------------------------------------------------------
// The plan

void DeviceList::reassign() {
  // Plans for many different Start IPs leave empty slots behind; drop them now and then.
  if (slots_.size() > 4 * (rows_.size() + 1) + 64)
    slots_.compact([](Key, const Slot& s) { return s.occupancy != 0 || s.firstClaimant != kNone; });
  lastAssigned_ = IpAddress();
  if (!local_.pinned && local_.newIp.isSet()) setNewAddress(kLocal, IpAddress());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (!rows_[i].pinned && rows_[i].newIp.isSet()) setNewAddress(static_cast<int>(i), IpAddress());

  ++epoch_;
  std::uint32_t a = startIp_.toHostOrder();
  for (int id = orderHead_; id != kNone; id = links(id).orderNext) {
    Group& group = groupOf(id);
    if (group.epoch == epoch_) continue;  // the group already has its address
    group.epoch = epoch_;
    if (at(id).pinned) continue;  // a typed address stays
    a = assignNext(id, a);
  }
}

bool DeviceList::candidateTaken(Key candidate) const {
  const Slot* slot = slots_.find(candidate);
  if (!slot || slot->occupancy <= 0) return false;
  const int n = slot->occupancy;
  // Walking the claimants in entry order (the PC first): a planned or typed address, or an
  // unchecked row sitting there, takes the candidate; a checked row sitting there will move
  // away and gives up one of the n shares; when the shares are used up the candidate is free.
  // Counting decides without the order unless there are takers and at least n movers.
  int firstTaker = kNone;
  int moverCount = 0;
  auto moves = [this](int id) { return !at(id).newIp.isSet() && at(id).checked; };
  for (int id = slot->firstClaimant; id != kNone; id = links(id).claimNext) {
    if (!moves(id)) {
      if (firstTaker == kNone || id < firstTaker) firstTaker = id;
    } else {
      ++moverCount;
    }
  }
  if (firstTaker == kNone) return false;
  if (moverCount < n) return true;
  // Taken when the first taker comes before the n-th mover.
  std::vector<int> movers;
  movers.reserve(static_cast<std::size_t>(moverCount));
  for (int id = slot->firstClaimant; id != kNone; id = links(id).claimNext)
    if (moves(id)) movers.push_back(id);
  std::nth_element(movers.begin(), movers.begin() + (n - 1), movers.end());
  return firstTaker < movers[static_cast<std::size_t>(n - 1)];
}

std::uint32_t DeviceList::assignNext(int id, std::uint32_t a) {
  // No upper bound but the end of the address space: past 255.255.255.255 nothing is handed out.
  for (; a != 0; ++a) {
    if (!inUse_.empty() && inUse_.contains(a)) continue;  // a host outside the list has it
    IpAddress candidate = IpAddress::fromHostOrder(a);
    // The subnet's own, broadcast and gateway addresses are no device's to take.
    if (reservedKind(candidate, mask_, gateway_) != AddressConflict::kNone) continue;
    if (candidateTaken(keys_.key(candidate))) continue;
    setNewAddress(id, candidate);
    lastAssigned_ = candidate;
    return a + 1;
  }
  return 0;
}

AddressConflict DeviceList::conflictOf(const DeviceEntry& entry) const {
  if (addressMode_ == AddressMode::kDhcp || !entry.newIp.isSet()) return AddressConflict::kNone;
  if (occupancy(entry.newIp) > 1) return AddressConflict::kShared;
  // The gateway answers on the wire too; saying it is the gateway's address tells more.
  if (const AddressConflict reserved = reservedKind(entry.newIp, mask_, gateway_);
      reserved != AddressConflict::kNone)
    return reserved;
  return inUseBy(entry.newIp) != nullptr ? AddressConflict::kInUse : AddressConflict::kNone;
}

void DeviceList::setInUse(const IpAddress& address, const MacAddress& answeredBy) {
  if (address.isIPv4() && address.isSet()) inUse_[address.toHostOrder()] = answeredBy;
}

void DeviceList::clearInUse(const IpAddress& address) {
  if (address.isIPv4()) inUse_.erase(address.toHostOrder());
}

const MacAddress* DeviceList::inUseBy(const IpAddress& address) const {
  if (inUse_.empty() || !address.isIPv4() || !address.isSet()) return nullptr;
  const auto it = inUse_.find(address.toHostOrder());
  return it == inUse_.end() ? nullptr : &it->second;
}

bool DeviceList::canApply() const {
  bool something = false;
  auto planned = [this](const DeviceEntry& e) {
    return e.newIp.isSet() && occupancy(e.newIp) <= 1 && inUseBy(e.newIp) == nullptr &&
           reservedKind(e.newIp, mask_, gateway_) == AddressConflict::kNone;
  };
  if (local_.checked) {
    if (addressMode_ == AddressMode::kManual && !planned(local_)) return false;
    something = true;
  }
  for (const DeviceEntry& e : rows_) {
    if (!e.newName.empty()) something = true;
    if (e.checked) {
      something = true;
      if (addressMode_ == AddressMode::kManual && !planned(e)) return false;
    }
  }
  return something;
}

// ---------------------------------------------------------------------------------------------
// Rebuild

// The Remembered with the row's device key in the chain that starts at `m`, or kNone.
int DeviceList::sameKeyIn(int m, const DeviceEntry& row) const {
  const DeviceKey key = DeviceKey::of(row);
  for (; m != kNone; m = remembered_[static_cast<std::size_t>(m)].nextSameHash) {
    const Remembered& r = remembered_[static_cast<std::size_t>(m)];
    if (DeviceKey{r.ip, r.type, r.zebPort, r.httpPort} == key) return m;
  }
  return kNone;
}

// Keeps the checked rows' keys and typed addresses (the first row of a key wins); the rows'
// type texts move over, as the rows are overwritten next.
void DeviceList::rememberCheckedRows() {
  remembered_.clear();
  remembered_.reserve(rows_.size());
  rememberedByHash_.clear();
  rememberedByHash_.reserve(rows_.size());
  rememberedOfRow_.assign(rows_.size(), kNone);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    DeviceEntry& e = rows_[i];
    if (!e.checked) continue;
    auto [first, inserted] = rememberedByHash_.tryEmplace(hashKey(DeviceKey::of(e)));
    if (inserted) *first = kNone;
    int m = sameKeyIn(*first, e);
    if (m == kNone) {
      m = static_cast<int>(remembered_.size());
      remembered_.push_back(Remembered{e.currentIp, std::move(e.type), e.zebPort, e.httpPort,
                                       e.pinned, e.newIp, *first, kNone, kNone});
      *first = m;
    }
    rememberedOfRow_[i] = m;
  }
}

// The ONVIF devices after the `count` ZEB+ rows (see rebuildFromScan); returns the new count.
std::size_t DeviceList::addOnvifRows(std::size_t count) {
  if (!onvif_) return count;
  const std::vector<zebplus::types::OnvifDevice> devices = onvif_();
  for (const zebplus::types::OnvifDevice& d : devices) {
    const MacAddress mac(d.mac);
    if (!mac.isZero()) {
      if (const int* group = groupByMac_.find(mac)) {
        bool zeb = false;
        for (int m = groups_[static_cast<std::size_t>(*group)].first; m != kNone;
             m = links(m).groupNext)
          if (m != kLocal && (at(m).protocols & DeviceEntry::kZeb)) {
            at(m).protocols |= DeviceEntry::kOnvif;
            zeb = true;
          }
        if (zeb) continue;
      }
    }
    // Where the neighbour table names no ZEB+ device's MAC (an unknown MAC, or a host that
    // answers for the device), a ZEB+ row at the device's address is the same device.
    const IpAddress address = IpAddress::fromHostOrder(ntohl(d.address));
    bool sameAddress = false;
    for (std::size_t r = 0; r < count; ++r)
      if ((rows_[r].protocols & DeviceEntry::kZeb) && rows_[r].currentIp == address) {
        rows_[r].protocols |= DeviceEntry::kOnvif;
        sameAddress = true;
      }
    if (sameAddress) continue;
    DeviceEntry e;
    e.protocols = DeviceEntry::kOnvif;
    e.currentIp = address;
    e.name = d.name.empty() ? utf8ToWide(e.currentIp.toString()) : utf8ToWide(d.name);
    e.type = utf8ToWide(d.hardware);
    e.mac = mac;
    e.httpPort = d.port;
    const int id = static_cast<int>(count++);
    if (static_cast<std::size_t>(id) < rows_.size()) {
      rows_[static_cast<std::size_t>(id)] = std::move(e);
    } else {
      growForOneMore(rows_);
      rows_.push_back(std::move(e));
    }
    growForOneMore(links_);
    addEntryLinks();
    countEntry(id, false);
  }
  return count;
}

void DeviceList::rebuildFromScan() {
  // 1. Remember the checked rows by their device key, and the automatic ones in plan order:
  //    autoOrder first, then checked rows that were not in it.
  rememberCheckedRows();
  std::vector<int> automatic;  // Remembered numbers, kLocal for the PC
  automatic.reserve(orderSize_);
  auto rememberAuto = [&](int id) {
    const DeviceEntry& e = at(id);
    if (e.checked && !e.pinned)
      automatic.push_back(id == kLocal ? kLocal : rememberedOfRow_[static_cast<std::size_t>(id)]);
  };
  for (int id = orderHead_; id != kNone; id = links(id).orderNext) rememberAuto(id);
  for (int id = kLocal; id < static_cast<int>(rows_.size()); ++id)
    if (!links(id).inOrder) rememberAuto(id);

  // 2. A rescan usually finds about as many devices as the last one.
  const std::size_t previousSize = rows_.size();
  clearCounters();
  links_.reserve(previousSize + 1);
  slots_.reserve(2 * previousSize + 1);  // room for a plan that moves every row
  groupByMac_.reserve(previousSize + 1);
  std::vector<int> nextSameDevice;  // per rebuilt row: the next row of the same Remembered
  nextSameDevice.reserve(previousSize);

  // 3. The PC has taken the address planned for it: that is now its current address.
  LocalAdapter adapter = adapter_ ? adapter_() : LocalAdapter{};
  if (local_.newIp.isSet() && adapter.address == local_.newIp) {
    local_.currentIp = adapter.address;
    local_.newIp = IpAddress();
    local_.checked = false;
    local_.pinned = false;
  }
  countEntry(kLocal, true);

  // 4. The devices of the scan, in the scanner's order, over the previous rows. The buffer is
  //    zeroed once and the bytes a read left behind are cleared after it, which keeps it all
  //    zeros before each read.
  std::size_t count = 0;
  if (reader_) {
    std::vector<char> buffer(kBufferSize, 0);
    DeviceDetails details;
    for (int index = 0;; ++index) {
      int result = reader_(index, buffer.data(), kBufferSize - 1);
      if (result < 0) break;
      std::size_t length = strnlen(buffer.data(), kBufferSize);
      details.assign(std::string_view(buffer.data(), length));
      std::size_t dirty = std::min<std::size_t>(
          kBufferSize, std::max<std::size_t>(length + 1, static_cast<std::size_t>(result)));
      std::memset(buffer.data(), 0, dirty);

      std::optional<DeviceEntry> entry = DeviceEntry::fromDetails(details);
      if (!entry) continue;
      const int id = static_cast<int>(count++);
      if (static_cast<std::size_t>(id) < rows_.size()) {
        rows_[static_cast<std::size_t>(id)] = std::move(*entry);
      } else {
        growForOneMore(rows_);
        rows_.push_back(std::move(*entry));
      }
      growForOneMore(links_);
      addEntryLinks();
      growForOneMore(nextSameDevice);
      nextSameDevice.push_back(kNone);
      countEntry(id, false);

      if (remembered_.empty()) continue;
      DeviceEntry& row = at(id);
      const int* first = rememberedByHash_.find(hashKey(DeviceKey::of(row)));
      const int m = first ? sameKeyIn(*first, row) : kNone;
      if (m == kNone) continue;
      Remembered& r = remembered_[static_cast<std::size_t>(m)];
      row.checked = true;
      if (r.pinned) {
        row.pinned = true;
        setNewAddress(id, r.newIp);
      }
      if (r.lastNewRow == kNone) r.firstNewRow = id;
      else nextSameDevice[static_cast<std::size_t>(r.lastNewRow)] = id;
      r.lastNewRow = id;
    }
  }
  count = addOnvifRows(count);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(count), rows_.end());

  // 5. autoOrder again, in the remembered order.
  for (int m : automatic) {
    if (m == kLocal) {
      if (local_.checked && !local_.pinned) appendAuto(kLocal);
      continue;
    }
    const Remembered& r = remembered_[static_cast<std::size_t>(m)];
    for (int id = r.firstNewRow; id != kNone; id = nextSameDevice[static_cast<std::size_t>(id)])
      if (!at(id).pinned) appendAuto(id);
  }
  remembered_.clear();  // frees the type texts; the room stays for the next rescan

  // 6.
  reassign();
}

}  // namespace lanvo
