/*
 * Maps view rows to device entries through two index lists, and filters, sorts and edits by way of
 * that mapping. A view row first selects a position in visibleRows, which leads into the
 * DeviceList; rows beyond that go through shownMissing into missing. refilter rebuilds both lists
 * and must run after the DeviceList changes, since they hold positions, not entries. Sorting
 * leaves them alone and only compares rows.
 */
#include "source/src/ScannedDevicesModel.h"

#include <algorithm>
#include <numeric>

#include "source/src/devices/EntryFilter.h"
#include "source/src/devices/EntryOrder.h"

ScannedDevicesModel::ScannedDevicesModel(lanvo::DeviceList& devices_) : LanvoModelBase(devices_) {}

const lanvo::DeviceEntry* ScannedDevicesModel::getEntry(unsigned int row) const {
  // With 3 visible and 2 missing rows shown, row 2 is visibleRows[2], row 4 is shownMissing[1],
  // and row 5 gives null.
  if (row < visibleRows.size()) return &devices.entry(visibleRows[row]);
  if (isMissingRow(row)) return &missing[shownMissing[row - visibleRows.size()]];
  return nullptr;
}

void ScannedDevicesModel::setMissing(std::vector<lanvo::DeviceEntry> rows) {
  missing = std::move(rows);
  // These positions belong to the replaced vector and could lie past the end of the new one, so
  // they go before the view is told anything.
  shownMissing.clear();
  Reset(0);  // the count changes below; refilter gives the view its rows again
  visibleRows.clear();
  refilter();
}

void ScannedDevicesModel::setEntryChecked(unsigned int row, bool value) {
  // A missing row has no DeviceList entry behind it, so an edit to it is dropped.
  if (row < visibleRows.size()) devices.setChecked(visibleRows[row], value);
}

void ScannedDevicesModel::setEntryNewName(unsigned int row, const std::wstring& text) {
  if (row < visibleRows.size()) devices.setNewName(visibleRows[row], text);
}

void ScannedDevicesModel::setEntryNewIp(unsigned int row, const lanvo::IpAddress& address) {
  if (row < visibleRows.size()) devices.setNewIpManually(visibleRows[row], address);
}

int ScannedDevicesModel::Compare(const wxDataViewItem& item1, const wxDataViewItem& item2,
                                 unsigned int column, bool ascending) const {
  lastSort = SortKey{column, ascending};
  return compareRows(GetRow(item1), GetRow(item2), column, ascending);
}

int ScannedDevicesModel::compareRows(unsigned int row1, unsigned int row2, unsigned int column,
                                     bool ascending) const {
  const lanvo::DeviceEntry* a = getEntry(row1);
  const lanvo::DeviceEntry* b = getEntry(row2);
  if (a == nullptr || b == nullptr) return 0;
  // Devices that are gone stay at the end, whichever way the list is sorted.
  if (isMissingRow(row1) != isMissingRow(row2)) return isMissingRow(row1) ? 1 : -1;
  if (column == colChange) {
    // Larger counts come first when ascending: 3 changes against 1 gives -1, which descending
    // turns into 1. Equal counts fall back to the name.
    const int c = changesOf(row1) == changesOf(row2)  ? 0
                  : changesOf(row1) > changesOf(row2) ? -1
                                                      : 1;
    if (c != 0) return ascending ? c : -c;
    return lanvo::compareEntries(*a, *b, lanvo::kKeyName, ascending);
  }
  if (column != colResult)
    return lanvo::compareEntries(*a, *b, static_cast<int>(column), ascending);
  const int c = lanvo::compareResults(resultOf(row1), resultOf(row2));
  if (c != 0) return ascending ? c : -c;
  return lanvo::compareEntries(*a, *b, lanvo::kKeyName, ascending);
}

void ScannedDevicesModel::setFilter(const std::wstring& text) {
  if (text == filterText) return;
  filterText = text;
  refilter();
}

void ScannedDevicesModel::refilter() {
  std::vector<std::size_t> rows;
  rows.reserve(devices.size());
  lanvo::EntryFilter filter(filterText);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (filter.matches(devices.entry(i))) rows.push_back(i);
  }
  std::vector<std::size_t> gone;
  for (std::size_t i = 0; i < missing.size(); ++i)
    if (filter.matches(missing[i])) gone.push_back(i);
  // Equal positions do not mean equal contents, so the rows are still refreshed. The count is
  // checked too, because the view may have been told another number of rows.
  if (rows == visibleRows && gone == shownMissing && GetCount() == rows.size() + gone.size()) {
    refreshAllRows();
    return;
  }
  visibleRows = std::move(rows);
  shownMissing = std::move(gone);
  // Both lists are in place before Reset, as the view may ask for rows in response.
  Reset(static_cast<unsigned int>(visibleRows.size() + shownMissing.size()));
}

std::vector<unsigned int> ScannedDevicesModel::sortedRows(unsigned int column,
                                                          bool ascending) const {
  std::vector<unsigned int> rows(visibleRows.size() + shownMissing.size());
  std::iota(rows.begin(), rows.end(), 0u);
  std::sort(rows.begin(), rows.end(), [&](unsigned int a, unsigned int b) {
    return compareRows(a, b, column, ascending) < 0;
  });
  return rows;
}

lanvo::DeviceEntry ScannedDevicesModel::entryForItem(const wxDataViewItem& item) const {
  if (!item.IsOk()) return {};
  const lanvo::DeviceEntry* e = getEntry(GetRow(item));
  // The copy outlives a later setMissing, which would invalidate a pointer into missing.
  return e != nullptr ? *e : lanvo::DeviceEntry{};
}
