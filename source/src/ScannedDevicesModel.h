#pragma once
// The device list's model: the DeviceList's scanned devices that pass the filter, one view row
// per visible entry (in DeviceList order), sorted by the view through compareEntries.
//
// GUI thread only. The model refers to the window's DeviceList, which outlives it.

#include <optional>
#include <string>
#include <vector>

#include "source/src/LanvoModelBase.h"

class ScannedDevicesModel : public LanvoModelBase {
 public:
  explicit ScannedDevicesModel(lanvo::DeviceList& devices);

  int Compare(const wxDataViewItem& item1, const wxDataViewItem& item2, unsigned int column,
              bool ascending) const override;

  const lanvo::DeviceEntry* getEntry(unsigned int row) const override;
  void setEntryChecked(unsigned int row, bool value) override;
  void setEntryNewName(unsigned int row, const std::wstring& text) override;
  void setEntryNewIp(unsigned int row, const lanvo::IpAddress& address) override;

  // Stores a changed filter text and rebuilds the visible rows.
  void setFilter(const std::wstring& text);
  const std::wstring& filter() const { return filterText; }

  // Rebuilds the visible rows from the DeviceList (after a rescan or a filter change) and
  // tells the view that every row changed. When the same entries stay visible (a rescan of an
  // unchanged network), the rows keep their items and the view is only refreshed.
  void refilter();

  // Two rows in the order of a model column: by compareEntries, except the Result column,
  // which puts failed rows first (ascending) and breaks ties by name.
  int compareRows(unsigned int row1, unsigned int row2, unsigned int column, bool ascending) const;

  // The visible rows 0 .. n-1 in the order of the given key column and direction.
  std::vector<unsigned int> sortedRows(unsigned int column, bool ascending) const;

  // A copy of the row's entry; an empty entry for an item that is no visible row.
  lanvo::DeviceEntry entryForItem(const wxDataViewItem& item) const;

  // The saved devices a comparison did not find now: rows after the list's own, in this order,
  // greyed and never edited; sorted to the end in either direction. Rebuilds the rows.
  void setMissing(std::vector<lanvo::DeviceEntry> rows);
  bool isMissingRow(unsigned int row) const override {
    return row >= visibleRows.size() && row - visibleRows.size() < shownMissing.size();
  }

  // The DeviceList entry number of each view row.
  const std::vector<std::size_t>& visibleEntries() const { return visibleRows; }

  // The column and direction the view last sorted by, as it asked Compare; none before its
  // first sort.
  struct SortKey {
    unsigned int column = 0;
    bool ascending = true;
  };
  std::optional<SortKey> lastSortKey() const { return lastSort; }

 private:
  std::wstring filterText;
  std::vector<std::size_t> visibleRows;
  std::vector<lanvo::DeviceEntry> missing;
  std::vector<std::size_t> shownMissing;  // the missing rows that pass the filter
  mutable std::optional<SortKey> lastSort;
};
