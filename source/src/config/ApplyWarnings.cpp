// The Apply command's checks, shared by the window and lanvo-cli configure.
#include "source/src/config/ApplyWarnings.h"

namespace lanvo {

namespace {

// The order of the tests decides which reason is told: an address with an occupancy above 1 counts
// as shared even if it is also reserved, and a reserved one is named before one in use.
AddressConflict conflictOf(const DeviceList& list, const DeviceEntry& e, const IpAddress& mask,
                           const IpAddress& gateway) {
  if (!e.newIp.isSet()) return AddressConflict::kNone;
  if (list.occupancy(e.newIp) > 1) return AddressConflict::kShared;
  if (const AddressConflict reserved = reservedKind(e.newIp, mask, gateway);
      reserved != AddressConflict::kNone)
    return reserved;
  return list.inUseBy(e.newIp) != nullptr ? AddressConflict::kInUse : AddressConflict::kNone;
}

}  // namespace

ApplyWarnings applyWarnings(const DeviceList& list, const IpAddress& mask,
                            const IpAddress& gateway) {
  ApplyWarnings w;
  const bool manual = list.addressMode() == lanvo::AddressMode::kManual;
  if (manual) {
    auto check = [&](std::size_t row, const DeviceEntry& e) {
      if (!e.checked) return;
      const AddressConflict c = conflictOf(list, e, mask, gateway);
      if (c != AddressConflict::kNone) w.conflicts.push_back({row, e.newIp, c});
    };
    // The PC's entry lies outside the rows 0 to size() - 1, hence its own call with a marker
    // instead of an index.
    check(PlanConflict::kLocalRow, list.localEntry());
    for (std::size_t i = 0; i < list.size(); ++i) check(i, list.entry(i));
    w.maskMissing = !mask.isSet();
  }
  // A list whose only fault is a reserved address the list itself does not know of (it was
  // planned under other values) still reads as plannable here: the conflicts tell why.
  if (w.conflicts.empty() && !list.canApply()) w.nothingToApply = true;
  if (!manual) return w;

  // The first checked address is the reference of the subnet check; each question once.
  IpAddress reference;
  bool rangeAsked = false;
  bool gatewayAsked = false;
  // The PC's entry takes no part here: it neither becomes the reference nor raises a question.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceEntry& e = list.entry(i);
    if (!e.checked) continue;
    if (!rangeAsked) {
      if (!reference.isSet()) {
        reference = e.newIp;
      } else if (!e.newIp.sameSubnet(reference, mask)) {
        w.questions.push_back(ApplyQuestion::kOutsideSubnet);
        rangeAsked = true;
      }
    }
    // An unset gateway leaves nothing to compare with. Unlike the check above, this one also tests
    // the first checked row.
    if (!gatewayAsked && gateway.isSet() && !e.newIp.sameSubnet(gateway, mask)) {
      w.questions.push_back(ApplyQuestion::kGatewayOutsideSubnet);
      gatewayAsked = true;
    }
  }
  return w;
}

const char* questionText(ApplyQuestion question) {
  switch (question) {
    case ApplyQuestion::kOutsideSubnet:
      return "Some of the devices will get IPs that are outside the subnet configured. Do you want "
             "to continue?";
    case ApplyQuestion::kGatewayOutsideSubnet:
      return "Some devices are not in the same subnet as the gateway address. Do you want to "
             "continue?";
  }
  // Reached only by a value outside the enumeration; without a default case, compilers can warn
  // when a new question has no text.
  return "";
}

std::string conflictMessage(const DeviceList& list, const PlanConflict& conflict) {
  if (conflict.reason == AddressConflict::kInUse) {
    // The holder is looked up afresh; if the list no longer has one, the general wording below is
    // used.
    if (const MacAddress* by = list.inUseBy(conflict.address))
      return "New IP " + conflict.address.toString() + " is in use by " + by->toString();
  }
  // The marker is tested before the bound because it is no index; the bound keeps a row that this
  // list does not have from being read.
  const std::string who = conflict.row == PlanConflict::kLocalRow ? std::string("this PC")
                          : conflict.row < list.size() ? list.entry(conflict.row).mac.toString()
                                                       : std::string("a device");
  return "New IP " + conflict.address.toString() + " of " + who + " " +
         conflictText(conflict.reason);
}

}  // namespace lanvo
