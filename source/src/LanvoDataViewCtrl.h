#pragma once
// The device list view of the main window: a wxDataViewCtrl that shows the scanned devices
// through a ScannedDevicesModel, with the operations that act on its rows in the order the
// user sees them. Created by the main window's layout; GUI thread only.

#include <vector>

#include <wx/dataview.h>
#include <wx/stream.h>
#include <wx/txtstrm.h>

#include "source/src/devices/TableText.h"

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

  // The list as the user sees it, for export and print: every column that is not hidden
  // (titles as headers, the check-box column's empty), the visible rows in display order,
  // cells as text ("1"/"0" for the check box, the type without its icon). The Result column
  // only `withResults`, each cell as "done" or "failed: <reason>": the print shows it, while
  // the CSV export keeps the columns other programs read, and adds each row's MAC address last
  // (the column "Import plan..." matches rows by). The same for the Protocol column: the print
  // shows it; the CSV lists ONVIF rows among the others in the same columns.
  lanvo::TableText tableText(bool withResults) const;

  // Writes the table to `out` as UTF-8 without byte-order mark, lines ending in CR LF: as an
  // HTML table or as CSV. Flushes the text stream; the caller checks the byte stream.
  void exportTable(wxOutputStream& out, bool asHtml) const;
  void writeCsv(wxTextOutputStream& out) const;
  void writeHtmlTable(wxTextOutputStream& out) const;
};
