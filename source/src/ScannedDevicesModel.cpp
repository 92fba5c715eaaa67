#include "source/src/ScannedDevicesModel.h"

#include <algorithm>
#include <numeric>

#include "source/src/devices/EntryFilter.h"
#include "source/src/devices/EntryOrder.h"

ScannedDevicesModel::ScannedDevicesModel(lanvo::DeviceList& devices_) : LanvoModelBase(devices_) {}

const lanvo::DeviceEntry* ScannedDevicesModel::getEntry(unsigned int row) const {
  if (row >= visibleRows.size()) return nullptr;
  return &devices.entry(visibleRows[row]);
}

void ScannedDevicesModel::setEntryChecked(unsigned int row, bool value) {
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
  const lanvo::DeviceEntry* a = getEntry(GetRow(item1));
  const lanvo::DeviceEntry* b = getEntry(GetRow(item2));
  if (a == nullptr || b == nullptr) return 0;
  return lanvo::compareEntries(*a, *b, static_cast<int>(column), ascending);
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
  if (rows == visibleRows && GetCount() == rows.size()) {
    refreshAllRows();
    return;
  }
  visibleRows = std::move(rows);
  Reset(static_cast<unsigned int>(visibleRows.size()));
}

std::vector<unsigned int> ScannedDevicesModel::sortedRows(unsigned int column, bool ascending) const {
  std::vector<unsigned int> rows(visibleRows.size());
  std::iota(rows.begin(), rows.end(), 0u);
  int key = static_cast<int>(column);
  std::sort(rows.begin(), rows.end(), [&](unsigned int a, unsigned int b) {
    return lanvo::compareEntries(*getEntry(a), *getEntry(b), key, ascending) < 0;
  });
  return rows;
}

lanvo::DeviceEntry ScannedDevicesModel::entryForItem(const wxDataViewItem& item) const {
  if (!item.IsOk()) return {};
  const lanvo::DeviceEntry* e = getEntry(GetRow(item));
  return e != nullptr ? *e : lanvo::DeviceEntry{};
}
