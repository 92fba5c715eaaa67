#include "source/src/MainWindow.h"

#include <wx/artprov.h>
#include <wx/menu.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/statbox.h>

#include "source/src/AccessibleNames.h"
#include "source/src/ContentSize.h"
#include "source/src/ControlFonts.h"
#include "source/src/ResourceImages.h"
#include "source/src/ThemeColours.h"

// Flags that a box sizer would ignore (alignment along its own direction, alignment beside
// wxEXPAND) are left out: the toolkit asserts on them and the layout is the same without.
//
// Sizes given in pixels were measured for one platform's font. Controls that hold text take
// their size from that text instead, measured on the running toolkit (ContentSize), never
// smaller than the measured layout: the window keeps its proportions and grows only where a
// larger font or scale needs room. White areas follow the theme's view colours, which are
// white on a light theme and dark on a dark one (ThemeColours).

const wxString MainWindow::makerWebAddress = wxS("https://www.lanvo.example/");

namespace {

// How much more room `window`'s descendants need than they got: a control smaller than its
// minimum, or one that sticks out of its parent's client area. Lists and other scrolled views
// count only a minimum set on purpose; they scroll the rest.
wxSize shortfall(const wxWindow* window) {
  // Starts at zero and is only raised by IncTo(), which takes the larger value per axis, so
  // neither part of the result can be negative. It is a maximum and not a sum: two neighbours
  // short of 10 and 20 pixels give 20, and what is still missing shows up on the caller's next
  // pass.
  wxSize missing(0, 0);
  const wxSize room = window->GetClientSize();
  for (const wxWindow* child : window->GetChildren()) {
    // Hidden controls take no room in a sizer, and top-level children such as dialogs have a size
    // of their own, so neither may make the frame grow.
    if (!child->IsShown() || child->IsTopLevel()) continue;
    const wxRect rect = child->GetRect();
    // GetRight() and GetBottom() name the last pixel inside the rectangle, hence the + 1. A child
    // at x = 90 that is 33 wide ends at 122; in a client area 120 wide that gives 123 - 120 = 3
    // missing pixels.
    missing.IncTo(wxSize(rect.GetRight() + 1 - room.x, rect.GetBottom() + 1 - room.y));
    const bool scrolls = dynamic_cast<const wxDataViewCtrl*>(child) != nullptr;
    if (child->GetSizer() == nullptr && child->GetChildren().empty()) {
      // GetMinSize() is -1 on an axis where no minimum was set, so the difference below goes
      // negative and IncTo() ignores it. GetEffectiveMinSize() fills such an axis with the
      // control's best size, which is what makes a label or button count with its text.
      const wxSize minimum = scrolls ? child->GetMinSize() : child->GetEffectiveMinSize();
      missing.IncTo(minimum - rect.GetSize());
    } else if (!scrolls) {
      // A container is judged by its contents: what its children lack is passed up as if the
      // container itself lacked it.
      missing.IncTo(shortfall(child));
    }
  }
  return missing;
}

// A spacer without size of its own. With proportion 0 it takes no room at all; with a higher one
// it takes that share of the free space and pushes its neighbours apart. The border of 5 has no
// effect, since no side flag is given.
void addStretch(wxSizer* sizer, int proportion) { sizer->Add(0, 0, proportion, wxEXPAND, 5); }

void add20pxSpacer(wxSizer* sizer) { sizer->Add(20, 0, 0, 0, 5); }

}  // namespace

MainWindow::MainWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
  SetSizeHints(wxSize(800, 500), wxDefaultSize);
  SetBackgroundColour(ThemeColours::viewBackground());
  buildMenuBar();

  auto* mainSizer = new wxBoxSizer(wxVERTICAL);
  mainSizer->Add(buildTopRow(), 0, wxEXPAND, 5);

  mainPanel =
      new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxS("panel"));
  mainPanel->SetForegroundColour(ThemeColours::viewText());
  mainPanel->SetBackgroundColour(ThemeColours::viewBackground());
  auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);

  auto* leftColumn = new wxBoxSizer(wxVERTICAL);
  deviceListView = new LanvoDataViewCtrl(mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                                         wxDefaultValidator, wxS("dataviewCtrl"));
  deviceListView->SetBackgroundColour(ThemeColours::viewBackground());
  // TRANSLATORS: the device list's name, read by screen readers.
  AccessibleNames::name(deviceListView, wxGetTranslation("Devices"));
  leftColumn->Add(deviceListView, 1, wxEXPAND | wxALL, 5);
  ownPcView = new wxDataViewCtrl(mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxDV_NO_HEADER, wxDefaultValidator, wxS("dataviewCtrl"));
  ownPcView->SetBackgroundColour(ThemeColours::viewBackground());
  // TRANSLATORS: the name of the one-row list of this PC's own address, read by screen readers.
  AccessibleNames::name(ownPcView, wxGetTranslation("This PC"));
  leftColumn->Add(ownPcView, 0, wxEXPAND | wxALL, 5);
  panelSizer->Add(leftColumn, 88, wxEXPAND, 5);

  panelSizer->Add(0, 0, 1, 0, 5);

  auto* rightColumn = new wxBoxSizer(wxVERTICAL);
  addStretch(rightColumn, 0);
  buildSettingsPanel(rightColumn);
  addStretch(rightColumn, 0);
  buildDetailsPanel(rightColumn);
  addStretch(rightColumn, 1);
  buildBottomRow(rightColumn);
  panelSizer->Add(rightColumn, 54, wxEXPAND, 5);

  panelSizer->Add(0, 0, 1, 0, 5);

  mainPanel->SetSizer(panelSizer);
  mainPanel->Layout();
  panelSizer->Fit(mainPanel);
  mainSizer->Add(mainPanel, 1, wxEXPAND, 5);

  SetSizer(mainSizer);
  fitContent();
  Layout();
  Centre(wxBOTH);

  bindEvents();
  bindKeys();
  // On screen the toolkit knows every control's final size (themes, scale): fit once more.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) CallAfter([this] { fitContent(); });
  });
}

wxBoxSizer* MainWindow::buildTopRow() {
  auto* topRow = new wxBoxSizer(wxHORIZONTAL);
  buildToolBar();
  topRow->Add(toolBar, 1, wxEXPAND | wxALL, 0);
  logo = new wxStaticBitmap(this, wxID_ANY, ResourceImages::logo(ThemeColours::viewBackground()),
                            wxDefaultPosition, wxDefaultSize, 0, wxS("staticBitmap"));
  AccessibleNames::name(logo, wxGetTranslation("Lanvo"));
  topRow->Add(logo, 0, wxALL, 0);
  return topRow;
}

void MainWindow::buildToolBar() {
  toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxAUI_TB_TEXT | wxAUI_TB_HORZ_LAYOUT);
  toolBar->SetForegroundColour(wxColour(255, 255, 255));
  toolBar->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));

  const struct {
    int id;
    const char* label;
    ResourceImage icon;
  } tools[] = {
      // TRANSLATORS: toolbar commands under their icons: short verbs (the bar has little room).
      {toolPrint, wxTRANSLATE("Print"), ResourceImage::ToolPrint},
      {toolExport, wxTRANSLATE("Export"), ResourceImage::ToolExport},
      {toolRefresh, wxTRANSLATE("Refresh"), ResourceImage::ToolRefresh},
      {toolHelp, wxTRANSLATE("Help"), ResourceImage::ToolHelp},
  };
  for (const auto& tool : tools) {
    toolBar->AddTool(tool.id, wxGetTranslation(tool.label), ResourceImages::bundle(tool.icon),
                     wxNullBitmap, wxITEM_NORMAL, wxEmptyString, wxEmptyString, nullptr);
    toolBar->AddSeparator();
  }
  // The site tools share one tool, whose click opens the menu that names them: the bar keeps
  // the window's width.
  wxBitmapBundle siteIcon = wxArtProvider::GetBitmapBundle(wxART_FILE_OPEN, wxART_TOOLBAR);
  if (!siteIcon.IsOk()) siteIcon = ResourceImages::bundle(ResourceImage::ToolExport);
  toolBar->AddTool(toolSite, wxGetTranslation("Site"), siteIcon, wxNullBitmap, wxITEM_NORMAL,
                   wxGetTranslation("Import plan, site report, comparison"), wxEmptyString,
                   nullptr);
  // Other makers' cameras beside the ZEB+ devices; on until the user turns it off.
  toolBar->AddTool(toolOnvif, wxGetTranslation("ONVIF devices"),
                   ResourceImages::bundle(ResourceImage::TypeCamera), wxNullBitmap, wxITEM_CHECK,
                   wxGetTranslation("ONVIF devices"), wxEmptyString, nullptr);
  toolBar->ToggleTool(toolOnvif, true);
  toolBar->AddSeparator();

  filterLabel = new TransparentStaticText(toolBar, wxID_ANY, wxGetTranslation("Filter"),
                                          wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
  filterLabel->Wrap(-1);
  filterLabel->SetFont(ControlFonts::normalSize());
  filterLabel->SetForegroundColour(wxColour(255, 255, 255));
  filterLabel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME));
  toolBar->AddControl(filterLabel);

  // Enter commits the filter text to the history; GTK reports Enter only when asked to.
  filterComboBox = new wxComboBox(toolBar, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxSize(250, -1), 0, nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER,
                                  wxDefaultValidator, wxS("comboBox"));
  filterComboBox->SetFont(ControlFonts::normalSize());
  filterComboBox->SetForegroundColour(ThemeColours::viewText());
  filterComboBox->SetMinSize(wxSize(250, -1));
  AccessibleNames::labelFrom(filterComboBox, filterLabel);
  toolBar->AddControl(filterComboBox);

  toolBar->AddTool(toolClearFilter, wxEmptyString,
                   ResourceImages::bundle(ResourceImage::ClearFilter), wxNullBitmap, wxITEM_NORMAL,
                   wxEmptyString, wxEmptyString, nullptr);
  toolBar->AddSeparator();
  toolBar->Realize();
}

wxBoxSizer* MainWindow::addAddressRow(const wxString& label, wxStaticText*& labelControl,
                                      OctetFields& fields, bool readOnly) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  labelControl = new wxStaticText(settingsPanel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                                  0, wxS("staticText"));
  labelControl->Wrap(-1);
  labelControl->SetFont(ControlFonts::ninePoint());
  row->Add(labelControl, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  addStretch(row, 1);
  for (std::size_t octet = 0; octet < fields.size(); ++octet) {
    wxTextCtrl*& field = fields[octet];
    field =
        new wxTextCtrl(settingsPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(33, -1),
                       readOnly ? wxTE_READONLY : 0, wxDefaultValidator, wxS("text"));
    field->SetMaxLength(3);
    field->SetFont(ControlFonts::ninePoint());
    // "255" whole, with the caret after it.
    wxSize size = ContentSize::fieldFor(field, ContentSize::widestSample(field, wxS("999")));
    size.x = std::max(size.x, 33);
    field->SetInitialSize(wxSize(size.x, -1));
    if (readOnly) field->Enable(false);
    // A screen reader says which field of which row: "Start IP, octet 1 of 4".
    AccessibleNames::labelFrom(
        field, labelControl,
        // TRANSLATORS: a screen reader's name of one of the four fields of an address: %s is
        // the row's label ("Start IP"), %zu the field's number, 1 to 4.
        wxString::Format(wxGetTranslation("%s, octet %zu of 4"), AccessibleNames::fromLabel(label),
                         octet + 1));
    row->Add(field, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
  }
  add20pxSpacer(row);
  networkSettingsSizer->Add(row, 0, wxEXPAND, 5);
  return row;
}

void MainWindow::buildSettingsPanel(wxBoxSizer* column) {
  settingsPanel = new wxPanel(mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, wxS("panel"));
  auto* box = new wxStaticBox(settingsPanel, wxID_ANY, wxGetTranslation("Network Settings"),
                              wxDefaultPosition, wxDefaultSize, 0, wxS("groupBox"));
  networkSettingsSizer = new wxStaticBoxSizer(box, wxVERTICAL);

  auto* methodRow = new wxBoxSizer(wxHORIZONTAL);
  methodLabel = new wxStaticText(settingsPanel, wxID_ANY, wxGetTranslation("Method"),
                                 wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
  methodLabel->Wrap(-1);
  methodLabel->SetFont(ControlFonts::ninePoint());
  methodRow->Add(methodLabel, 0, wxALL, 5);
  addStretch(methodRow, 1);
  wxString methods[] = {wxGetTranslation("DHCP"), wxGetTranslation("Manual")};
  methodChoice = new wxChoice(settingsPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, methods,
                              0, wxDefaultValidator, wxS("choice"));
  methodChoice->SetSelection(1);
  AccessibleNames::labelFrom(methodChoice, methodLabel);
  methodRow->Add(methodChoice, 0, wxALL, 5);
  add20pxSpacer(methodRow);
  networkSettingsSizer->Add(methodRow, 0, wxEXPAND, 5);

  hintSizer = new wxBoxSizer(wxHORIZONTAL);
  hintText = new wxStaticText(
      settingsPanel, wxID_ANY,
      wxGetTranslation("DHCP will be enabled for all selected devices. IP addresses will be "
                       "assigned automatically. Be sure that a DHCP server is available in "
                       "your network."),
      wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE, wxS("staticText"));
  hintText->Wrap(200);
  hintText->SetFont(ControlFonts::ninePoint());
  hintText->Hide();
  hintSizer->Add(hintText, 1, wxALL | wxALIGN_CENTRE, 5);
  networkSettingsSizer->Add(hintSizer, 1, wxEXPAND, 5);

  startIpSizer = addAddressRow(wxGetTranslation("Start IP"), startIpLabel, startIpFields, false);
  endIpSizer = addAddressRow(wxGetTranslation("End IP"), endIpLabel, endIpFields, true);
  subnetSizer = addAddressRow(wxGetTranslation("Subnet"), subnetLabel, subnetFields, false);
  gatewaySizer = addAddressRow(wxGetTranslation("Gateway"), gatewayLabel, gatewayFields, false);
  dnsServerSizer =
      addAddressRow(wxGetTranslation("DNS Server"), dnsServerLabel, dnsServerFields, false);

  settingsPanel->SetSizer(networkSettingsSizer);
  settingsPanel->Layout();
  networkSettingsSizer->Fit(settingsPanel);
  column->Add(settingsPanel, 1, wxEXPAND | wxALL, 5);
}

void MainWindow::buildDetailsPanel(wxBoxSizer* column) {
  detailsPanel = new DetailsPanel(mainPanel, makerWebAddress);
  column->Add(detailsPanel, 1, wxEXPAND | wxALL, 5);
}

void MainWindow::buildBottomRow(wxBoxSizer* column) {
  auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);

  statusPanel = new wxPanel(mainPanel, wxID_ANY, wxDefaultPosition, wxSize(-1, 25), wxTAB_TRAVERSAL,
                            wxS("panel"));
  statusPanel->SetBackgroundColour(ThemeColours::viewBackground());
  // At least 25 high; more where the text, broken into lines, needs it.
  statusPanel->SetMinSize(wxDefaultSize);
  auto* statusSizer = new wxBoxSizer(wxHORIZONTAL);
  statusSizer->SetMinSize(wxSize(-1, 25));
  statusText = new StatusText(statusPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxALIGN_RIGHT, wxS("staticText"));
  statusText->SetBackgroundColour(ThemeColours::viewBackground());
  // More lines may need a taller window.
  statusText->heightChanged = [this] { fitContent(); };
  // The busy dots, and the result image that follows them, say what the status line says.
  statusText->textChanged = [this](const wxString& text) {
    AccessibleNames::name(busyAnimation, text);
  };
  statusSizer->Add(statusText, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 5);
  busyAnimation = new BusyIndicator(statusPanel, wxID_ANY, wxSize(25, 25), wxS("animationctrl"));
  busyAnimation->SetInactiveBitmap(ResourceImages::bundle(ResourceImage::Success));
  busyAnimation->SetBackgroundColour(ThemeColours::viewBackground());
  statusSizer->Add(busyAnimation, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 5);
  statusPanel->SetSizer(statusSizer);
  statusPanel->Layout();
  bottomRow->Add(statusPanel, 1, wxEXPAND | wxALL, 5);

  errorImage = new wxStaticBitmap(mainPanel, wxID_ANY, ResourceImages::bundle(ResourceImage::Error),
                                  wxDefaultPosition, wxDefaultSize, 0, wxS("staticBitmap"));
  errorImage->Hide();
  bottomRow->Add(errorImage, 0, wxALL, 5);

  applyButton =
      new wxButton(mainPanel, wxID_ANY, wxGetTranslation("Apply Configuration"), wxDefaultPosition,
                   wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
  applyButton->Enable(false);
  bottomRow->Add(applyButton, 0, wxALL | wxALIGN_BOTTOM, 5);

  column->Add(bottomRow, 0, wxEXPAND, 5);
}

void MainWindow::buildMenuBar() {
  // The toolbar is drawn by hand: one widget that a screen reader sees nothing in. The menu bar
  // offers its commands as native menus, which GTK publishes with names, keys and a click
  // action. The items have the tools' identifiers, so one handler serves both. They carry no
  // keys: on GTK a menu item's key is an accelerator of the frame, which would run a command a
  // second time after the accelerator table (bindKeys), and which the list's own Ctrl+P and
  // Ctrl+F keep from ever seeing those keys.
  auto* file = new wxMenu;
  file->Append(toolPrint, wxGetTranslation("Print"));
  file->Append(toolExport, wxGetTranslation("Export"));
  auto* view = new wxMenu;
  view->Append(toolRefresh, wxGetTranslation("Refresh"));
  view->AppendCheckItem(toolOnvif, wxGetTranslation("ONVIF devices"))->Check(true);
  view->AppendSeparator();
  view->Append(commandFocusFilter, wxGetTranslation("Filter"));
  view->Append(toolClearFilter, wxGetTranslation("Clear filter"));
  auto* help = new wxMenu;
  help->Append(toolHelp, wxGetTranslation("Help"));
  auto* bar = new wxMenuBar;
  bar->Append(file, wxGetTranslation("&File"));
  bar->Append(view, wxGetTranslation("&View"));
  bar->Append(siteMenu(false), wxGetTranslation("&Site"));
  bar->Append(help, wxGetTranslation("&Help"));
  SetMenuBar(bar);
}

void MainWindow::bindKeys() {
  wxAcceleratorEntry keys[] = {
      {wxACCEL_NORMAL, WXK_F5, toolRefresh},   {wxACCEL_CTRL, 'E', toolExport},
      {wxACCEL_CTRL, 'P', toolPrint},          {wxACCEL_NORMAL, WXK_F1, toolHelp},
      {wxACCEL_CTRL, 'F', commandFocusFilter}, {wxACCEL_CTRL, 'O', toolImportPlan},
  };
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        filterComboBox->SetFocus();
        filterComboBox->SelectAll();
      },
      commandFocusFilter);

  focusChain = std::make_unique<FocusChain>(this, [this] {
    std::vector<wxWindow*> chain = {deviceListView, filterComboBox, methodChoice};
    for (OctetFields* row :
         {&startIpFields, &endIpFields, &subnetFields, &gatewayFields, &dnsServerFields})
      chain.insert(chain.end(), row->begin(), row->end());
    chain.push_back(applyButton);
    if (ownPcView != nullptr) chain.push_back(ownPcView);
    for (wxWindow* control : detailsPanel->keyboardOrder()) chain.push_back(control);
    return chain;
  });
}

void MainWindow::fitContent() {
  // A few passes: growing one area can change how a sizer shares the space among the rest.
  wxSize grown(0, 0);
  // The limit of six ends the loop even if some control keeps reporting a lack. The loop only ever
  // enlarges the frame; nothing here makes it smaller again when a text gets shorter.
  for (int pass = 0; pass < 6; ++pass) {
    Layout();
    const wxSize missing = shortfall(this);
    if (missing.x <= 0 && missing.y <= 0) break;
    const wxSize step(std::max(missing.x, 0), std::max(missing.y, 0));
    // Collects the steps of all passes for the minimum size. Steps of (30, 0) and (0, 12) add up
    // to (30, 12), which turns a minimum of 800 x 500 into 830 x 512.
    grown += step;
    SetSize(GetSize() + step);
  }
  if (grown.x > 0 || grown.y > 0) {
    // The smallest size grows with the window: the layout needs that much more everywhere.
    SetMinSize(GetMinSize() + grown);
    Layout();
  }
}

// Enlarges the frame and its minimum by a requested amount; a negative part counts as 0, so it
// cannot shrink the frame. The closing fitContent() runs even when nothing was added and covers
// whatever the layout still lacks.
void MainWindow::growFor(const wxSize& more) {
  const wxSize step(std::max(more.x, 0), std::max(more.y, 0));
  if (step.x > 0 || step.y > 0) {
    SetSize(GetSize() + step);
    SetMinSize(GetMinSize() + step);
    // Grown to the right or down, the window is moved back onto its display where it now
    // reaches past it.
    const int display = wxDisplay::GetFromWindow(this);
    // A window that lies on no display has no area to be moved into, so its position is left
    // alone.
    if (display != wxNOT_FOUND) {
      const wxRect area = wxDisplay(static_cast<unsigned int>(display)).GetClientArea();
      const wxRect rect = GetRect();
      // On an area from 0 to 1919, a window at x = 1200 that is 800 wide may start at 1920 - 800 =
      // 1120 at most, so it moves 80 pixels left. If it is wider than the area, say 2000, the
      // limit is -80 and the outer max() puts it at 0: the left and top edges stay visible and the
      // excess sticks out at the right or bottom.
      const wxPoint moved(std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width)),
                          std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height)));
      if (moved != rect.GetPosition()) Move(moved);
    }
  }
  fitContent();
}

wxMenu* MainWindow::siteMenu(bool withKey) {
  auto* menu = new wxMenu;
  menu->Append(toolImportPlan,
               wxGetTranslation("Import plan...") + (withKey ? wxS("\tCtrl+O") : wxString()));
  menu->Append(toolExportReport, wxGetTranslation("Export site report..."));
  menu->Append(toolCompareSite, wxGetTranslation("Compare with site file..."));
  return menu;
}

void MainWindow::showSiteMenu() {
  std::unique_ptr<wxMenu> menu(siteMenu());
  const wxRect tool = toolBar->GetToolRect(toolSite);
  toolBar->PopupMenu(menu.get(), tool.GetBottomLeft());
}

void MainWindow::bindEvents() {
  Bind(wxEVT_MENU, &MainWindow::onPrint, this, toolPrint);
  Bind(wxEVT_MENU, &MainWindow::onExport, this, toolExport);
  Bind(wxEVT_MENU, &MainWindow::onRefresh, this, toolRefresh);
  // The tool and the menu item are one setting: whichever was clicked, the other follows.
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent& event) {
        const bool on = event.IsChecked();
        if (toolBar->GetToolToggled(toolOnvif) != on) {
          toolBar->ToggleTool(toolOnvif, on);
          toolBar->Refresh();
        }
        if (wxMenuBar* bar = GetMenuBar(); bar != nullptr && bar->IsChecked(toolOnvif) != on)
          bar->Check(toolOnvif, on);
        onOnvifToggled(event);
      },
      toolOnvif);
  Bind(wxEVT_MENU, &MainWindow::onHelp, this, toolHelp);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { showSiteMenu(); }, toolSite);
  Bind(wxEVT_MENU, &MainWindow::onImportPlan, this, toolImportPlan);
  Bind(wxEVT_MENU, &MainWindow::onExportReport, this, toolExportReport);
  Bind(wxEVT_MENU, &MainWindow::onCompareSite, this, toolCompareSite);
  filterComboBox->Bind(wxEVT_KILL_FOCUS, &MainWindow::onFilterKillFocus, this);
  filterComboBox->Bind(wxEVT_TEXT, &MainWindow::onFilterTextChanged, this);
  filterComboBox->Bind(wxEVT_TEXT_ENTER, &MainWindow::onFilterEnter, this);
  Bind(wxEVT_MENU, &MainWindow::onClearFilter, this, toolClearFilter);
  methodChoice->Bind(wxEVT_CHOICE, &MainWindow::onMethodChanged, this);
  // The last field of a row has no key handler: there is no next field to move to.
  for (OctetFields* row : {&startIpFields, &subnetFields, &gatewayFields, &dnsServerFields}) {
    for (std::size_t i = 0; i < 3; ++i)
      (*row)[i]->Bind(wxEVT_KEY_DOWN, &MainWindow::onOctetKeyDown, this);
  }
  for (OctetFields* row : {&startIpFields, &subnetFields, &gatewayFields, &dnsServerFields}) {
    for (wxTextCtrl* field : *row)
      field->Bind(wxEVT_TEXT, &MainWindow::onAddressFieldChanged, this);
  }
  detailsPanel->blinkButton()->Bind(wxEVT_BUTTON, &MainWindow::onBlinkLed, this);
  detailsPanel->forgetLoginButton()->Bind(wxEVT_BUTTON, &MainWindow::onForgetLogin, this);
  applyButton->Bind(wxEVT_BUTTON, &MainWindow::onApplyConfiguration, this);
}
