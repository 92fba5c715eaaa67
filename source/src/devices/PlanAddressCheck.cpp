/*
 * Turns a device list's plan into questions for the wire and feeds the answers back until the plan
 * settles. `questions` leaves out the addresses already in `answers_`; `record` fills `answers_`,
 * updates the in-use marks in the list and has it reassign, which can bring up new addresses for
 * the next round. `conflicts` reads the marks in the list and `notChecked` the stored answers, so
 * both are meant for after the rounds. `plannedHandovers` needs no answers: it works out from the
 * list alone which rows wait for one another.
 */
#include "source/src/devices/PlanAddressCheck.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/AddressProbe.h"

namespace lanvo {
namespace {

// The entries of the plan in the order conflicts are reported: the PC first, then the rows.
template <class F>
void forEachEntry(const DeviceList& list, F&& f) {
  f(list.localEntry());
  for (std::size_t i = 0; i < list.size(); ++i) f(list.entry(i));
}

// Questions, conflicts and handovers all rest on this test, so a change here shifts all three
// together.
bool planned(const DeviceList& list, const DeviceEntry& e) {
  return list.addressMode() == lanvo::AddressMode::kManual && e.checked && e.newIp.isSet() &&
         e.newIp.isIPv4();
}

}  // namespace

AddressProber wireProber(std::function<bool()> cancelled) {
  return [cancelled = std::move(cancelled)](const std::vector<IpAddress>& addresses,
                                            const ProbeProgress& progress) {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(addresses.size());
    for (const IpAddress& a : addresses) numbers.push_back(a.toHostOrder());
    platform::probe::Options options;
    options.progress = progress;
    options.cancelled = cancelled;
    std::vector<AddressAnswer> out;
    out.reserve(addresses.size());
    for (const platform::probe::Answer& p : platform::probe::probe(numbers, options)) {
      AddressAnswer a;
      a.address = IpAddress::fromHostOrder(p.address);
      a.state = p.verdict == platform::probe::Verdict::Free    ? AddressAnswer::State::Free
                : p.verdict == platform::probe::Verdict::InUse ? AddressAnswer::State::InUse
                                                               : AddressAnswer::State::NotChecked;
      a.mac = MacAddress(p.mac);
      a.link = p.link;
      a.reason = p.reason;
      a.noLink = p.noLink;
      out.push_back(std::move(a));
    }
    return out;
  };
}

bool needsTheWire(const std::vector<IpAddress>& addresses) {
  std::vector<std::uint32_t> numbers;
  for (const IpAddress& a : addresses) numbers.push_back(a.toHostOrder());
  return platform::probe::needsTheWire(numbers);
}

std::vector<std::uint32_t> PlanAddressCheck::plannedAddresses(const DeviceList& list) const {
  // A listed entry's current address is governed by the plan's occupancy: its own device
  // answers there, and a checked device moving away frees it.
  std::unordered_set<std::uint32_t> current;
  // This set is completed from all entries, unchecked ones too, before any planned address is
  // tested, as a row may be given the address of a later row.
  forEachEntry(list, [&](const DeviceEntry& e) {
    if (e.currentIp.isIPv4() && e.currentIp.isSet()) current.insert(e.currentIp.toHostOrder());
  });
  std::vector<std::uint32_t> out;
  std::unordered_set<std::uint32_t> seen;
  forEachEntry(list, [&](const DeviceEntry& e) {
    if (!planned(list, e)) return;
    const std::uint32_t a = e.newIp.toHostOrder();
    // `seen` drops an address given to two rows, while `out` keeps the order of the entries.
    if (!current.contains(a) && seen.insert(a).second) out.push_back(a);
  });
  return out;
}

std::vector<IpAddress> PlanAddressCheck::questions(const DeviceList& list) const {
  std::vector<IpAddress> out;
  if (noLink_) return out;  // nothing can be asked
  for (std::uint32_t a : plannedAddresses(list))
    if (!answers_.contains(a)) out.push_back(IpAddress::fromHostOrder(a));
  return out;
}

void PlanAddressCheck::record(DeviceList& list, const std::vector<AddressAnswer>& answers) {
  for (const AddressAnswer& answer : answers) {
    if (!answer.address.isIPv4()) continue;
    answers_[answer.address.toHostOrder()] = answer;
    switch (answer.state) {
      case AddressAnswer::State::InUse: {
        // The device the address is planned for may already sit there (an earlier run that
        // was cut short): that is no other host.
        bool itself = false;
        forEachEntry(list, [&](const DeviceEntry& e) {
          itself = itself || (e.mac == answer.mac && !e.mac.isZero() && e.newIp == answer.address);
        });
        if (itself) list.clearInUse(answer.address);
        else list.setInUse(answer.address, answer.mac);
        break;
      }
      case AddressAnswer::State::Free: list.clearInUse(answer.address); break;
      case AddressAnswer::State::NotChecked:
        // Once set it stays set, and `questions` then returns nothing, which also ends the loop in
        // `run`.
        noLink_ = noLink_ || answer.noLink;  // what was known before stays
        break;
    }
  }
  // Replans once per batch, after all its marks are in place, so that the new plan takes the whole
  // batch into account.
  list.reassign();
}

void PlanAddressCheck::run(DeviceList& list, const AddressProber& prober,
                           const ProbeProgress& progress) {
  // The questions are worked out anew after each `record`, as replanning may hand out other
  // addresses. The loop ends because answered addresses drop out, so a prober must return an
  // answer for each address, NotChecked included, or report that no link was up.
  for (std::vector<IpAddress> q = questions(list); !q.empty(); q = questions(list))
    record(list, prober(q, progress));
}

std::vector<InUseConflict> PlanAddressCheck::conflicts(const DeviceList& list) const {
  std::vector<InUseConflict> out;
  forEachEntry(list, [&](const DeviceEntry& e) {
    if (!planned(list, e)) return;
    if (const MacAddress* by = list.inUseBy(e.newIp)) out.push_back({&e, e.newIp, *by});
  });
  return out;
}

std::vector<AddressAnswer> PlanAddressCheck::notChecked(const DeviceList& list) const {
  std::vector<AddressAnswer> out;
  for (std::uint32_t a : plannedAddresses(list)) {
    const auto it = answers_.find(a);
    if (it != answers_.end() && it->second.state == AddressAnswer::State::NotChecked)
      out.push_back(it->second);
  }
  return out;
}

std::vector<PlannedHandover> plannedHandovers(const DeviceList& list) {
  std::vector<PlannedHandover> out;
  if (list.addressMode() != lanvo::AddressMode::kManual) return out;
  auto moves = [&](const DeviceEntry& e) { return planned(list, e) && !(e.newIp == e.currentIp); };
  std::map<std::uint32_t, const DeviceEntry*> holderOf;
  forEachEntry(list, [&](const DeviceEntry& e) {  // the PC too: its change goes first
    // When two moving entries have the same current address, `emplace` keeps the first, and the PC
    // comes before the rows.
    if (moves(e) && e.currentIp.isIPv4() && e.currentIp.isSet())
      holderOf.emplace(e.currentIp.toHostOrder(), &e);
  });
  std::map<const DeviceEntry*, const DeviceEntry*> waitsFor;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceEntry& e = list.entry(i);
    if (!moves(e)) continue;
    const auto h = holderOf.find(e.newIp.toHostOrder());
    // `moves` compares the port as well but the map's key does not, so an entry whose address
    // changes in its port only would find itself here; it waits for nobody.
    if (h == holderOf.end() || h->second == &e) continue;
    out.push_back({&e, h->second, e.newIp, false});
    waitsFor[&e] = h->second;
  }
  // Follows the holders from each handover; coming back to its own row means a swap. With A going
  // from .1 to .2 and B from .2 to .1, the walk for A starts at B and reaches A. The PC is never a
  // key in `waitsFor`, so a chain that reaches it ends there.
  for (PlannedHandover& h : out) {
    const DeviceEntry* at = h.holder;
    // The step limit is for a row that waits on a ring it is not part of: with C planned for A's
    // address while A and B swap, the walk would circle between A and B without end.
    for (std::size_t steps = 0; at != nullptr && steps <= waitsFor.size(); ++steps) {
      if (at == h.entry) {
        h.swap = true;
        break;
      }
      const auto next = waitsFor.find(at);
      at = next == waitsFor.end() ? nullptr : next->second;
    }
  }
  return out;
}

std::string handoverText(const PlannedHandover& h) {
  const std::string address = h.address.toString();
  const std::string to = h.entry->mac.toString();
  const std::string holder = h.holder->mac.toString();
  if (h.swap)
    // TRANSLATORS: an IPv4 address, the MAC address it is planned for, the MAC of its holder.
    return translated(
        "%s is planned for %s but held by %s, which waits for an address of this "
        "run in turn: it cannot be checked while held, so it is not sent",
        {address, to, holder});
  // TRANSLATORS: an IPv4 address, the MAC address it goes to, the MAC of its present holder.
  return translated(
      "%s goes to %s once %s has left it; it is checked only then, and not sent if "
      "another host answers for it",
      {address, to, holder});
}

std::string inUseText(const IpAddress& address, const MacAddress& answeredBy) {
  return filledIn(kInUseFormat, {address.toString(), answeredBy.toString()});
}

}  // namespace lanvo
