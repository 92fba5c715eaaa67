// The device list view of the main window: a wxDataViewCtrl that shows the scanned devices
// through a ScannedDevicesModel, with the operations that act on its rows in the order the
// user sees them. Created by the main window's layout; GUI thread only.
#pragma once

#include <vector>

#include <wx/dataview.h>

class ScannedDevicesModel;

class LanvoDataViewCtrl : public wxDataViewCtrl {
 public:
  LanvoDataViewCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0,
                    const wxValidator& validator = wxDefaultValidator,
                    const wxString& name = wxASCII_STR(wxDataViewCtrlNameStr))
      : wxDataViewCtrl(parent, id, pos, size, style, validator, name) {}

  // The associated model; nullptr before the window associates it.
  ScannedDevicesModel* devicesModel();
  const ScannedDevicesModel* devicesModel() const;

  // The visible rows in display order: by the view's sort column and direction, or by name
  // ascending when the view is not sorted.
  std::vector<unsigned int> displayRows() const;

  // Sets every visible row's check box, in display order, so that the automatic plan hands
  // out addresses in the order the user sees. Refused rows (busy model) stay as they are.
  void setAllChecked(bool value);
};
