#pragma once
// The cell values, colours and edits shared by the device list and the own-PC list: both
// views show DeviceList entries in the same columns, so one base model turns an entry into
// cells and a cell edit into a DeviceList operation; the subclasses only say which entry a
// row is and which DeviceList operation an edit calls.
//
// Columns: 0 check box (checked or renamed), 1 name, 2 type with its icon, 3 current IP,
// 4 new IP, 5 the check mark again (the device list's hidden sort column), 6 the device's
// result of the last configuration run (stage word with the check or cross image; empty for
// a device that took no part), 7 the device's change since a saved site visit (shown only while
// a comparison is loaded), 8 the protocols it answered with.
//
// GUI thread only. The model refers to the window's DeviceList, which outlives it.

#include <functional>
#include <array>
#include <string>

#include <wx/dataview.h>

#include "source/src/config/RunResults.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/site/SiteChanges.h"

class LanvoModelBase : public wxDataViewIndexListModel {
 public:
  enum Column : unsigned {
    colCheck = 0,
    colName = 1,
    colType = 2,
    colCurrentIp = 3,
    colNewIp = 4,
    colCheckSort = 5,
    colResult = 6,
    colChange = 7,
    colProtocol = 8,  // "ZEB+", "ONVIF" or both
    colCount,         // not a column: the number of them, which both models have
  };

  // Red for a new address that another row shares, stock blue for typed values.
  static const wxColour conflictColour;
  static const wxColour typedColour;

  explicit LanvoModelBase(lanvo::DeviceList& devices);

  unsigned int GetColumnCount() const override { return colCount; }
  wxString GetColumnType(unsigned int col) const override;
  bool HasDefaultCompare() const override { return false; }

  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int col) const override;
  // Refused (false) while busy, for an inert column, and for a New IP text that is not an
  // IPv4 address; an empty New IP returns the row to the automatic plan.
  bool SetValueByRow(const wxVariant& value, unsigned int row, unsigned int col) override;
  bool GetAttrByRow(unsigned int row, unsigned int col, wxDataViewItemAttr& attr) const override;
  // An ONVIF-only row's check box, name and New IP are disabled: Lanvo changes the addresses
  // (and names) of ZEB+ devices only.
  bool IsEnabledByRow(unsigned int row, unsigned int col) const override;

  // The tooltip of an ONVIF-only row's check box.
  static wxString onvifOnlyTip();

  // The entry shown in a row; nullptr for a row the model does not have.
  virtual const lanvo::DeviceEntry* getEntry(unsigned int row) const = 0;
  virtual void setEntryChecked(unsigned int row, bool value) = 0;
  virtual void setEntryNewName(unsigned int row, const std::wstring& text) = 0;
  virtual void setEntryNewIp(unsigned int row, const lanvo::IpAddress& address) = 0;

  // Bound by the window to the view's start-editing event: no edit while a configuration run
  // is in progress, and no typed New IP in DHCP mode.
  void onStartEditing(wxDataViewEvent& event);

  // Set while a configuration run is in progress: no cell can be edited or toggled.
  bool isBusy() const { return busy; }
  void setBusy(bool value) { busy = value; }

  // Tells the view that every row's values may have changed (the plan moved addresses
  // around): the rows keep their items, the view re-applies its sort and redraws. A Reset would
  // do too, but GTK's view rebuilds its whole tree on a Reset in time that grows with the
  // square of the rows (tens of milliseconds at 10,000), and drops the selection.
  // Where the window can tell that the view's rows are still in order (a rescan of the same
  // network rarely moves one), it only redraws them: a resort of 50,000 rows takes some 100 ms
  // of comparisons. Set by the window; true when it has redrawn instead of a resort.
  void refreshAllRows() {
    if (!redrawWhenInOrder || !redrawWhenInOrder()) Resort();
  }
  std::function<bool()> redrawWhenInOrder;

  const lanvo::DeviceList& deviceList() const { return devices; }

  // Where the Result column reads from; none: the column stays empty. Not owned.
  void setResults(const lanvo::RunResults* value) { results = value; }
  // The result of the row's device in the last run; nullptr when it has none.
  const lanvo::DeviceResult* resultOf(unsigned int row) const;

  // Where the Change column reads from; none: the column stays empty. Not owned.
  void setComparison(const lanvo::SiteComparison* value) { comparison = value; }
  // The row's marks against the saved site (missing for the rows of devices not found now).
  lanvo::SiteChanges changesOf(unsigned int row) const;
  // Rows that stand for saved devices not found now: greyed, never ticked or edited.
  virtual bool isMissingRow(unsigned int) const { return false; }

 protected:
  lanvo::DeviceList& devices;
  bool busy = false;
  const lanvo::RunResults* results = nullptr;
  const lanvo::SiteComparison* comparison = nullptr;

 private:
  // The type icon of a device class, made once per model from the decoded image.
  const wxBitmapBundle& typeIcon(int deviceClass) const;
  mutable std::array<wxBitmapBundle, 6> icons;
  mutable std::array<bool, 6> iconsMade{};
  // The check (0), cross (1) and clear (2) images at the list's icon size, made on first use.
  const wxIcon& resultIcon(int which) const;
  mutable std::array<wxIcon, 3> resultIcons;
};
