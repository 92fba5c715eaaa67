/*
 * Lays plan rows onto the device list by MAC and records the matched MACs, which makes repeated
 * calls after each scan possible. The tick and address of a row are applied once, at its first
 * match, while its name may be typed again later. The status text and the list of rows not found
 * are both worked out from the same record. Two free functions look for input already in the list
 * and clear it.
 */
#include "source/src/site/PlanImport.h"

#include <map>

#include "source/src/devices/Translate.h"
#include "source/src/devices/Utf8.h"

namespace lanvo {
namespace {

// `text` with its first `placeholder` replaced by `value`.
std::wstring filled(std::wstring text, const std::wstring& placeholder, const std::wstring& value) {
  if (const auto at = text.find(placeholder); at != std::wstring::npos)
    text.replace(at, placeholder.size(), value);
  return text;
}

// A counted text's form for `n` with its "%zu" filled in.
std::wstring counted(const std::wstring& form, std::size_t n) {
  return filled(form, L"%zu", std::to_wstring(n));
}

}  // namespace

bool PlanImport::apply(DeviceList& list) {
  std::map<MacAddress, std::size_t> rowOf;
  // Walks from the last row to the first, so the lowest index is written last: a MAC on rows 2 and
  // 7 ends up as 2.
  for (std::size_t i = list.size(); i-- > 0;) rowOf[list.entry(i).mac] = i;  // first row wins
  bool changed = false;
  for (const PlanRow& plan : rows_) {
    const auto it = rowOf.find(plan.mac);
    if (it == rowOf.end()) continue;
    const std::size_t row = it->second;
    // insert reports true only for a MAC not matched before, so a tick the user has since removed
    // is not set again.
    const bool first = matched_.insert(plan.mac).second;
    if (first) {
      if (plan.ip) list.setNewIpManually(row, *plan.ip);
      else list.setChecked(row, true);
      changed = true;
    }
    const DeviceEntry& e = list.entry(row);
    // Reads the entry after the tick above was set. A name already typed is kept, and a device
    // that has the planned name needs none.
    if (plan.name && e.checked && e.newName.empty() && *plan.name != e.name) {
      list.setNewName(row, *plan.name);
      changed = true;
    }
  }
  return changed;
}

// The pointers lead into rows_ and are valid only as long as those rows are.
std::vector<const PlanRow*> PlanImport::notFound() const {
  std::vector<const PlanRow*> out;
  for (const PlanRow& row : rows_)
    if (!matched_.contains(row.mac)) out.push_back(&row);
  return out;
}

std::string PlanImport::statusText() const {
  // Cannot go below zero, as matched_ only receives MACs from rows_: 43 rows with 40 matched leave
  // 3.
  const std::size_t missing = rows_.size() - matched_.size();
  // The literals stay inside translatePlural, where the translation template finds them.
  const std::wstring matched =
      counted(translatePlural(L"%zu device matched", L"%zu devices matched", matched_.size()),
              matched_.size());
  // One word for both in English; other languages have their own forms.
  const std::wstring notFound =
      counted(translatePlural(L"%zu not found", L"%zu not found", missing), missing);
  return wideToUtf8(
      filled(filled(translate(L"Plan: %1$s, %2$s"), L"%1$s", matched), L"%2$s", notFound));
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
