#pragma once
// The main window's layout: a frame that creates every control, arranges it with sizers,
// gives it its font, colours, name and initial state, and connects the control events to
// thirteen virtual handlers that only let the event continue.
//
// It holds no behaviour. LanvoMainWindow derives from it, overrides the handlers and completes
// what the layout leaves open (icons, list columns, validators, the busy animation). The
// toolkit owns the controls; the members point at them. GUI thread only.
//
// MainWindow.cpp reads like a form designer's output (one build function per area, controls
// created and added to sizers in screen order), but no designer made it and none reads it:
// it is maintained by hand, like any other file.

#include <array>
#include <memory>

#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/generic/statbmpg.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "source/src/BusyIndicator.h"
#include "source/src/DetailsPanel.h"
#include "source/src/FocusChain.h"
#include "source/src/LanvoDataViewCtrl.h"
#include "source/src/StatusText.h"
#include "source/src/TransparentStaticText.h"

class MainWindow : public wxFrame {
 public:
  // Toolbar tool identifiers.
  enum ToolId {
    toolPrint = 1000,
    toolExport = 1001,
    toolRefresh = 1002,
    toolHelp = 1003,
    toolClearFilter = 1004,
    toolImportPlan = 1010,
    toolExportReport = 1011,
    toolCompareSite = 1012,
    toolSite = 1013,   // opens the menu of the three above
    toolOnvif = 1006,  // check tool: ONVIF devices in the scans and the list
  };
  // The command of Ctrl+F: the keyboard focus goes to the filter.
  static constexpr int commandFocusFilter = 1005;

  // The address used by the details link until a device is selected.
  static const wxString makerWebAddress;

  MainWindow(wxWindow* parent, wxWindowID id, const wxString& title,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(1000, 550),
             long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);

 protected:
  using OctetFields = std::array<wxTextCtrl*, 4>;

  wxAuiToolBar* toolBar;
  TransparentStaticText* filterLabel;
  wxComboBox* filterComboBox;
  wxStaticBitmap* logo;
  wxPanel* mainPanel;
  LanvoDataViewCtrl* deviceListView;
  wxDataViewCtrl* ownPcView;  // destroyed (and null) when the user may not change the PC
  wxPanel* settingsPanel;
  wxStaticBoxSizer* networkSettingsSizer;
  wxStaticText* methodLabel;
  wxChoice* methodChoice;
  wxBoxSizer* hintSizer;
  wxStaticText* hintText;
  wxBoxSizer* startIpSizer;
  wxStaticText* startIpLabel;
  OctetFields startIpFields;
  wxBoxSizer* endIpSizer;
  wxStaticText* endIpLabel;
  OctetFields endIpFields;
  wxBoxSizer* subnetSizer;
  wxStaticText* subnetLabel;
  OctetFields subnetFields;
  wxBoxSizer* gatewaySizer;
  wxStaticText* gatewayLabel;
  OctetFields gatewayFields;
  wxBoxSizer* dnsServerSizer;
  wxStaticText* dnsServerLabel;
  OctetFields dnsServerFields;
  DetailsPanel* detailsPanel;
  wxPanel* statusPanel;
  StatusText* statusText;
  BusyIndicator* busyAnimation;
  wxStaticBitmap* errorImage;  // never shown
  wxButton* applyButton;

  // The handlers; each only lets the event continue.
  virtual void onPrint(wxCommandEvent& event) { event.Skip(); }
  virtual void onExport(wxCommandEvent& event) { event.Skip(); }
  virtual void onRefresh(wxCommandEvent& event) { event.Skip(); }
  virtual void onOnvifToggled(wxCommandEvent& event) { event.Skip(); }
  virtual void onHelp(wxCommandEvent& event) { event.Skip(); }
  virtual void onFilterKillFocus(wxFocusEvent& event) { event.Skip(); }
  virtual void onFilterTextChanged(wxCommandEvent& event) { event.Skip(); }
  virtual void onFilterEnter(wxCommandEvent& event) { event.Skip(); }
  virtual void onClearFilter(wxCommandEvent& event) { event.Skip(); }
  virtual void onMethodChanged(wxCommandEvent& event) { event.Skip(); }
  virtual void onOctetKeyDown(wxKeyEvent& event) { event.Skip(); }
  virtual void onAddressFieldChanged(wxCommandEvent& event) { event.Skip(); }
  virtual void onBlinkLed(wxCommandEvent& event) { event.Skip(); }
  virtual void onForgetLogin(wxCommandEvent& event) { event.Skip(); }
  virtual void onApplyConfiguration(wxCommandEvent& event) { event.Skip(); }
  // The site tools: a plan from a spreadsheet, the handover report, the changes since a visit.
  virtual void onImportPlan(wxCommandEvent& event) { event.Skip(); }
  virtual void onExportReport(wxCommandEvent& event) { event.Skip(); }
  virtual void onCompareSite(wxCommandEvent& event) { event.Skip(); }

  // Grows the frame, and its smallest size, where the controls need more room than the default
  // size gives them (a larger font, a scaled display); never shrinks it. Call again after a
  // control's minimum size changed.
  void fitContent();
  // Grows the frame, and its smallest size, by `more` for a control whose minimum has just grown
  // by that much beyond its size, so that the other areas keep their room; then fits the content.
  void growFor(const wxSize& more);

 private:
  // The toolbar's commands as a native menu bar, which screen readers can read and use.
  void buildMenuBar();
  void buildToolBar();
  wxBoxSizer* buildTopRow();
  void buildSettingsPanel(wxBoxSizer* column);
  void buildDetailsPanel(wxBoxSizer* column);
  void buildBottomRow(wxBoxSizer* column);
  wxBoxSizer* addAddressRow(const wxString& label, wxStaticText*& labelControl, OctetFields& fields,
                            bool readOnly);
  void bindEvents();
  // The Site tool's menu: Import plan... (Ctrl+O), Export site report..., Compare with site file...
  // Without `withKey` the menu shows no key (the menu bar's, see buildMenuBar).
  static wxMenu* siteMenu(bool withKey = true);
  void showSiteMenu();
  // Tool keys (F5 Refresh, Ctrl+E Export, Ctrl+P Print, F1 Help, Ctrl+F the filter, Ctrl+O
  // Import plan) and the
  // Tab order: device list, filter, Network Settings fields, Apply, then the rest.
  void bindKeys();

  std::unique_ptr<FocusChain> focusChain;
};
