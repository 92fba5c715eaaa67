#include "source/src/site/PlanImport.h"

#include <map>

namespace lanvo {

bool PlanImport::apply(DeviceList& list) {
  std::map<MacAddress, std::size_t> rowOf;
  for (std::size_t i = list.size(); i-- > 0;) rowOf[list.entry(i).mac] = i;  // first row wins
  bool changed = false;
  for (const PlanRow& plan : rows_) {
    const auto it = rowOf.find(plan.mac);
    if (it == rowOf.end()) continue;
    const std::size_t row = it->second;
    const bool first = matched_.insert(plan.mac).second;
    if (first) {
      if (plan.ip) list.setNewIpManually(row, *plan.ip);
      else list.setChecked(row, true);
      changed = true;
    }
    const DeviceEntry& e = list.entry(row);
    if (plan.name && e.checked && e.newName.empty() && *plan.name != e.name) {
      list.setNewName(row, *plan.name);
      changed = true;
    }
  }
  return changed;
}

std::vector<const PlanRow*> PlanImport::notFound() const {
  std::vector<const PlanRow*> out;
  for (const PlanRow& row : rows_)
    if (!matched_.contains(row.mac)) out.push_back(&row);
  return out;
}

std::string PlanImport::statusText() const {
  return "Plan: " + std::to_string(matched_.size()) + " devices matched, " +
         std::to_string(rows_.size() - matched_.size()) + " not found";
}

bool hasPlanInput(const DeviceList& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceEntry& e = list.entry(i);
    if (e.checked || e.pinned || !e.newName.empty()) return true;
  }
  return false;
}

void clearPlanInput(DeviceList& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list.entry(i).pinned) list.setNewIpManually(i, IpAddress());
    list.setChecked(i, false);
    list.setNewName(i, std::wstring());
  }
}

}  // namespace lanvo
