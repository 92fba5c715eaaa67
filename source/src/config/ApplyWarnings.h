#pragma once
// applyWarnings: every check the Apply command makes before a run starts, in one pure function
// that the window and lanvo-cli configure share.
//
// The caller refuses the run when `refused()` (telling the conflicts in words), reports
// `nothingToApply` and `maskMissing` as it reports impossible states, and otherwise asks the
// questions in order; a No (or, without a user to ask, any question) ends the command before
// anything is sent:
//
//   ApplyWarnings w = applyWarnings(list, mask, gateway);
//   if (w.refused()) { tell(w.conflicts); return; }
//   for (ApplyQuestion q : w.questions) if (!ask(q)) return;
//   addPlanJobs(run, list, mask, gateway, dns); run.startAll();
//
// Reads the list only; any thread that owns the list.
#include <cstddef>
#include <string>
#include <vector>

#include "source/src/devices/AddressConflict.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/devices/IpAddress.h"

namespace lanvo {

// One row whose new address the plan cannot hand out.
struct PlanConflict {
  static constexpr std::size_t kLocalRow = static_cast<std::size_t>(-1);  // the PC's own entry
  std::size_t row = 0;
  IpAddress address;
  AddressConflict reason = AddressConflict::kNone;
};

enum class ApplyQuestion {
  kOutsideSubnet,         // a new address lies outside the subnet of the first one
  kGatewayOutsideSubnet,  // a new address lies outside the gateway's subnet
};

struct ApplyWarnings {
  std::vector<PlanConflict> conflicts;  // manual mode: checked rows (PC first) in row order
  bool nothingToApply = false;  // no conflict, yet the plan is incomplete or asks for nothing
  bool maskMissing = false;     // manual mode without a subnet mask
  std::vector<ApplyQuestion> questions;  // each at most once, in the order rows raise them
  bool refused() const { return nothingToApply || !conflicts.empty(); }
};

// The checks for the list's plan under `mask` and `gateway` (the panel's values; unset when
// empty). Conflicts take the reserved addresses from these two, not from the list.
ApplyWarnings applyWarnings(const DeviceList& list, const IpAddress& mask,
                            const IpAddress& gateway);

// The question as the window asks it (English; the window translates it).
const char* questionText(ApplyQuestion question);

// "New IP 10.77.0.255 of 00-1b-2c-00-00-07 is the broadcast address of the subnet" (English).
std::string conflictMessage(const DeviceList& list, const PlanConflict& conflict);

}  // namespace lanvo
