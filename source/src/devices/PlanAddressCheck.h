#pragma once
// PlanAddressCheck: the final plan's new addresses checked on the wire before anything is
// sent, shared by the window's Apply and `lanvo-cli configure`.
//
// An address a host answers for, and that is no listed device's (or the PC's) current
// address, is "in use": it is recorded in the DeviceList, whose automatic plan then skips it
// and whose rows given it (typed, pinned, from a plan file) are in conflict. Since skipping
// moves later automatic addresses on, the check asks again about the addresses the plan newly
// hands out, round by round, until every planned address has an answer. Addresses that are a
// listed entry's current address are not asked: the plan's own occupancy rules cover them (a
// device answering for its own address is no conflict). DHCP mode has nothing to ask.
//
// Step by step (the window asks each round off its GUI thread):
//   PlanAddressCheck check;
//   for (auto q = check.questions(list); !q.empty(); q = check.questions(list))
//     check.record(list, prober(q, progress));       // replans the list
//   if (!check.conflicts(list).empty()) ... refuse, naming address and MAC ...
// or in one call: check.run(list, wireProber()).
// Not thread-safe; the DeviceList is touched only by questions/record/run.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "source/src/devices/DeviceList.h"
#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"
#include "source/src/devices/Translate.h"

namespace lanvo {

// What the wire said about one address.
struct AddressAnswer {
  enum class State { Free, InUse, NotChecked };
  IpAddress address;
  State state = State::NotChecked;
  MacAddress mac;       // InUse: who answered
  std::string link;     // the PC's link that was asked
  std::string reason;   // NotChecked: why
  bool noLink = false;  // NotChecked because no link of the PC was up
};

using ProbeProgress = std::function<void(std::size_t decided, std::size_t total)>;
// Answers for the given IPv4 addresses, in their order.
using AddressProber =
    std::function<std::vector<AddressAnswer>(const std::vector<IpAddress>&, const ProbeProgress&)>;

// The probe of this PC's links (platform/AddressProbe). `cancelled`, when given, ends a probe
// early (its remaining answers are NotChecked).
AddressProber wireProber(std::function<bool()> cancelled = {});

// Whether asking about `addresses` would take the wire's time (see platform::probe): a
// caller may ask the rest on its own thread at once.
bool needsTheWire(const std::vector<IpAddress>& addresses);

// A row (or the PC) whose new address a host outside the list answers for.
struct InUseConflict {
  const DeviceEntry* entry = nullptr;
  IpAddress address;
  MacAddress answeredBy;
};

// A planned address that is another moving row's current address: it is free only once that
// row's device has left it, so it is checked then (ConfigJobManager holds the job back).
struct PlannedHandover {
  const DeviceEntry* entry = nullptr;   // the row the address is planned for
  const DeviceEntry* holder = nullptr;  // the row whose device holds it now
  IpAddress address;
  bool swap = false;  // the holder's own new address waits for this row in turn
};
// The handovers of the plan, in row order. Manual mode only.
std::vector<PlannedHandover> plannedHandovers(const DeviceList& list);
// The note that says so, in the user's language (the core's hook): "10.77.1.1 goes to MAC-B
// once MAC-A has left it; it is checked only then", or for a swap that it cannot be checked
// and is not sent.
std::string handoverText(const PlannedHandover& handover);

class PlanAddressCheck {
 public:
  // The planned addresses not asked yet in this check.
  std::vector<IpAddress> questions(const DeviceList& list) const;
  // Stores the answers in the list (in use / no longer in use) and replans it.
  void record(DeviceList& list, const std::vector<AddressAnswer>& answers);
  // Asks round by round until every planned address is answered.
  void run(DeviceList& list, const AddressProber& prober, const ProbeProgress& progress = {});

  // The rows whose new address is in use, in row order (the PC first).
  std::vector<InUseConflict> conflicts(const DeviceList& list) const;
  // The planned addresses that could not be asked, with the reason (out of every link's
  // subnet, for instance). Not a refusal by itself: the devices may be meant for another
  // network.
  std::vector<AddressAnswer> notChecked(const DeviceList& list) const;
  // No link was up to ask on: the check could not run at all.
  bool noLink() const { return noLink_; }
  // Addresses asked so far.
  std::size_t asked() const { return answers_.size(); }

 private:
  std::vector<std::uint32_t> plannedAddresses(const DeviceList& list) const;

  std::map<std::uint32_t, AddressAnswer> answers_;  // by IPv4 address, host order
  bool noLink_ = false;
};

// TRANSLATORS: an IPv4 address, then the MAC address of the host that answered for it.
inline constexpr const char* kInUseFormat = translatable("%s is in use by %s");

// "10.77.0.21 is in use by 02-00-0a-4d-00-02", the words of a conflict's reason (English, as
// a run keeps it; the window shows `translated(kInUseFormat, ...)`).
std::string inUseText(const IpAddress& address, const MacAddress& answeredBy);

}  // namespace lanvo
