#pragma once
// PlanImport: a plan file's rows laid onto the device list, for the window's "Import plan...".
//
// Each row is matched by MAC address: the device's rows are ticked, the New IP pinned where
// the plan gives one, the name typed where it gives one. Rows the scan has not found stay
// "planned, not found" and are matched by apply() after a later scan finds their device. A
// rescan keeps ticks and typed addresses but not typed names, so apply() types the plan's
// name again on matched rows that are still ticked.
//
//   PlanImport plan(readPlanFile(path).rows);
//   plan.apply(list);        // after every rescan too
//   plan.matchedCount();     // 40
//   plan.notFound();         // the 3 MACs still missing
//
// GUI thread only, like the DeviceList.
#include <cstddef>
#include <set>
#include <vector>

#include "source/src/devices/DeviceList.h"
#include "source/src/site/PlanFile.h"

namespace lanvo {

class PlanImport {
 public:
  PlanImport() = default;
  explicit PlanImport(std::vector<PlanRow> rows) : rows_(std::move(rows)) {}

  bool empty() const { return rows_.empty(); }
  const std::vector<PlanRow>& rows() const { return rows_; }

  // Lays the rows not matched yet onto the list, and the names of matched ones again. The
  // caller replans (setStartIp) afterwards. Returns whether anything in the list changed.
  bool apply(DeviceList& list);

  std::size_t matchedCount() const { return matched_.size(); }
  // The rows whose device no scan has shown yet, in the file's order.
  std::vector<const PlanRow*> notFound() const;

  // "Plan: 40 devices matched, 3 not found" ("1 device matched"), translated with the core's
  // hooks in the plural forms of the language.
  std::string statusText() const;

 private:
  std::vector<PlanRow> rows_;
  std::set<MacAddress> matched_;
};

// Whether the list holds anything an import would replace: a ticked row, a typed address or
// a typed name.
bool hasPlanInput(const DeviceList& list);
// Unticks every row (which drops its typed address and name), before an import replaces them.
void clearPlanInput(DeviceList& list);

}  // namespace lanvo
