// The device list view of the main window: a wxDataViewCtrl that shows the scanned devices.
// Created by the main window's layout; GUI thread only.
#pragma once

#include <wx/dataview.h>

class LanvoDataViewCtrl : public wxDataViewCtrl {
 public:
  LanvoDataViewCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0,
                    const wxValidator& validator = wxDefaultValidator,
                    const wxString& name = wxASCII_STR(wxDataViewCtrlNameStr))
      : wxDataViewCtrl(parent, id, pos, size, style, validator, name) {}
};
