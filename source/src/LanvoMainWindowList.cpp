// The main window's device lists: their columns, the own-PC list, the check-box header, the
// sort through the hidden check column, cell edits, the filter combo box and its history.
#include <algorithm>
#include <utility>
#include <vector>

#include <wx/utils.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "source/src/AccessibleNames.h"
#include "source/src/ContentSize.h"
#include "source/src/LanvoMainWindow.h"
#include "source/src/ViewDrawnHook.h"

namespace {

constexpr int textColumnWidth = 160;  // names and types of any length: the user widens them

// A whole 15-character address, with the cell's padding and the header's sort arrow beside it.
int addressColumnWidth(const wxWindow* view) {
  const int text = ContentSize::widestText(
      view, {ContentSize::widestSample(view, wxS("999.999.999.999")),
             wxGetTranslation("Current IP") + wxS("  "), wxGetTranslation("New IP") + wxS("  ")});
  return std::max(90, text + 12);
}
// The width Name and Type grow to at most, for names and types of any length. It was measured
// with the desktop's normal font; where the desktop scales its fonts (GDK_DPI_SCALE, a larger
// font resolution), it scales alike, so that a name that is whole there is whole here.
int textColumnCap() {
  double fontScale = 1.0;
#ifdef __WXGTK__
  const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  if (resolution > 96.0) fontScale = resolution / 96.0;
#endif
  return static_cast<int>(textColumnWidth * fontScale);
}

constexpr int textColumnFlags = wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE;

// A column's header whole: its title, the sort arrow beside it and the header's padding.
int headerWidth(const wxWindow* view, const wxString& title) {
  return ContentSize::widestText(view, {title}) + 32;
}

wxDataViewColumn* columnOf(const wxDataViewCtrl* view, unsigned int modelColumn) {
  for (unsigned int i = 0; i < view->GetColumnCount(); ++i)
    if (view->GetColumn(i)->GetModelColumn() == modelColumn) return view->GetColumn(i);
  return nullptr;
}

}  // namespace

void LanvoMainWindow::setUpDeviceLists() {
  const int textWidth = textColumnWidth;
  const int addressWidth = addressColumnWidth(deviceListView);
  // The check-box column's header shows one of the three check-box images; its width leaves
  // room around the image for the click that sorts by the check marks.
  int checkWidth = static_cast<int>(checkBoxImages[0].GetDefaultSize().x * 1.8);
  auto* checkColumn = new wxDataViewColumn(
      checkBoxImages[0], new wxDataViewToggleRenderer("bool", wxDATAVIEW_CELL_ACTIVATABLE),
      LanvoModelBase::colCheck, checkWidth, wxALIGN_CENTER, 0);
  deviceListView->AppendColumn(checkColumn);
  // Its header shows an image: a screen reader hears what the check boxes below it do.
  // TRANSLATORS: the name a screen reader gives the header of the check boxes that pick the
  // devices for a run (the header shows only a check box).
  AccessibleNames::nameColumn(checkColumn, wxGetTranslation("Selected"));
  AccessibleNames::nameCheckBoxesByRow();
  deviceListView->AppendTextColumn(wxGetTranslation("Name"), LanvoModelBase::colName,
                                   wxDATAVIEW_CELL_EDITABLE, textWidth, wxALIGN_NOT,
                                   textColumnFlags);
  deviceListView->AppendIconTextColumn(wxGetTranslation("Type"), LanvoModelBase::colType,
                                       wxDATAVIEW_CELL_INERT, textWidth, wxALIGN_NOT,
                                       textColumnFlags);
  deviceListView->AppendTextColumn(wxGetTranslation("Current IP"), LanvoModelBase::colCurrentIp,
                                   wxDATAVIEW_CELL_INERT, addressWidth, wxALIGN_NOT,
                                   textColumnFlags);
  deviceListView->AppendTextColumn(wxGetTranslation("New IP"), LanvoModelBase::colNewIp,
                                   wxDATAVIEW_CELL_EDITABLE, addressWidth, wxALIGN_NOT,
                                   textColumnFlags);
  // The list takes no room from the status line and the Network Settings on the right; its
  // columns share the width it gets (fitDeviceColumns). It is never narrower than the check
  // box, two whole addresses and the other headers whole (with its frame): where a large font
  // needs more, the window grows rather than the list scroll sideways.
  const int fitting = checkWidth + 2 * addressWidth + 4 +
                      headerWidth(deviceListView, wxGetTranslation("Name")) +
                      headerWidth(deviceListView, wxGetTranslation("Type")) +
                      headerWidth(deviceListView, wxGetTranslation("Result"));
  deviceListView->SetMinSize(
      wxSize(std::max(checkWidth + 2 * textWidth + addressWidth, fitting), -1));
  // Only a sort key: the header click beside the check-box image sorts by it.
  wxDataViewColumn* checkSort = deviceListView->AppendToggleColumn(
      wxEmptyString, LanvoModelBase::colCheckSort, wxDATAVIEW_CELL_INERT, 0, wxALIGN_CENTER,
      wxDATAVIEW_COL_HIDDEN);
  checkSort->SetHidden(true);
  // The last run's result of each device, shown right after New IP (the column before it is
  // hidden; view and model numbers of the columns before stay alike). Wide enough for its
  // longest stage with the image.
  resultColumnWidth =
      deviceListView->GetTextExtent(wxGetTranslation("setting DNS and name")).x + 40;
  deviceListView->AppendIconTextColumn(wxGetTranslation("Result"), LanvoModelBase::colResult,
                                       wxDATAVIEW_CELL_INERT, resultColumnWidth, wxALIGN_NOT,
                                       textColumnFlags);
  // Which protocols each device answered: wide enough for both names. Shown while an ONVIF
  // device is listed (fitDeviceColumns).
  deviceListView
      ->AppendTextColumn(wxGetTranslation("Protocol"), LanvoModelBase::colProtocol,
                         wxDATAVIEW_CELL_INERT,
                         std::max(deviceListView->GetTextExtent(wxS("ZEB+, ONVIF")).x,
                                  headerWidth(deviceListView, wxGetTranslation("Protocol"))) +
                             16,
                         wxALIGN_NOT, textColumnFlags)
      ->SetHidden(true);
  // An ONVIF-only row's check box says why it is disabled.
  deviceListView->GetMainWindow()->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
    event.Skip();
    wxWindow* area = deviceListView->GetMainWindow();
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    deviceListView->HitTest(event.GetPosition(), item, column);
    const bool onvifBox = item.IsOk() && column != nullptr &&
                          column->GetModelColumn() == LanvoModelBase::colCheck &&
                          devicesModel->entryForItem(item).onvifOnly();
    if (onvifBox && area->GetToolTipText() != LanvoModelBase::onvifOnlyTip())
      area->SetToolTip(LanvoModelBase::onvifOnlyTip());
    else if (!onvifBox && area->GetToolTip() != nullptr) area->UnsetToolTip();
  });

  deviceListView->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { fitDeviceColumns(); });
  });
  deviceListView->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &LanvoMainWindow::onItemActivated, this);

  if (services.mayChangeNetworkSettings()) {
    setUpOwnPcList();
  } else {
    // Without the right to change the PC there is no own-PC row; the device list takes
    // the whole column.
    ownPcView->Destroy();
    ownPcView = nullptr;
    mainPanel->Layout();
  }
}

void LanvoMainWindow::setUpOwnPcList() {
  ownPcModel = new OwnPcModel(deviceList);
  ownPcView->AssociateModel(ownPcModel);
  ownPcModel->DecRef();
  const int flags = wxDATAVIEW_COL_RESIZABLE;
  ownPcView->AppendToggleColumn(wxEmptyString, LanvoModelBase::colCheck,
                                wxDATAVIEW_CELL_ACTIVATABLE, wxCOL_WIDTH_AUTOSIZE, wxALIGN_CENTER,
                                flags);
  ownPcView->AppendTextColumn(wxEmptyString, LanvoModelBase::colName, wxDATAVIEW_CELL_INERT,
                              wxCOL_WIDTH_AUTOSIZE, wxALIGN_NOT, flags);
  ownPcView->AppendIconTextColumn(wxEmptyString, LanvoModelBase::colType, wxDATAVIEW_CELL_INERT,
                                  wxCOL_WIDTH_AUTOSIZE, wxALIGN_NOT, flags);
  ownPcView->AppendTextColumn(wxEmptyString, LanvoModelBase::colCurrentIp, wxDATAVIEW_CELL_INERT,
                              wxCOL_WIDTH_AUTOSIZE, wxALIGN_NOT, flags);
  ownPcView->AppendTextColumn(wxEmptyString, LanvoModelBase::colNewIp, wxDATAVIEW_CELL_EDITABLE,
                              wxCOL_WIDTH_AUTOSIZE, wxALIGN_NOT, flags);
  // The same columns as the device list, so the widths follow it one for one; without the
  // Result column New IP would be the last one here and GTK would stretch it to the edge.
  ownPcView
      ->AppendToggleColumn(wxEmptyString, LanvoModelBase::colCheckSort, wxDATAVIEW_CELL_INERT, 0,
                           wxALIGN_CENTER, wxDATAVIEW_COL_HIDDEN)
      ->SetHidden(true);
  ownPcView->AppendIconTextColumn(wxEmptyString, LanvoModelBase::colResult, wxDATAVIEW_CELL_INERT,
                                  wxCOL_WIDTH_AUTOSIZE, wxALIGN_NOT, flags);
  // The headers are hidden, but a screen reader still reads each cell with its column's
  // header: the device list's.
  for (unsigned int i = 0; i < ownPcView->GetColumnCount() && i < deviceListView->GetColumnCount();
       ++i) {
    const wxDataViewColumn* shown = deviceListView->GetColumn(i);
    AccessibleNames::nameColumn(ownPcView->GetColumn(i),
                                i == 0 ? wxGetTranslation("Selected") : shown->GetTitle());
  }
  ownPcView->EnsureVisible(ownPcModel->GetItem(0));
  // Tall enough for its one row without scrolling; the row's height is known once the view
  // is on screen, and then the list is made exactly that high.
  ownPcView->SetMinSize(wxSize(-1, ownPcView->GetMainWindow()->GetVirtualSize().y + 1));
#ifdef __WXGTK__
  // One row never scrolls up and down; a vertical scroll bar squeezed into one row's height
  // only draws badly.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(ownPcView->GetHandle()), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_NEVER);
#endif
  ownPcView->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { fitOwnPcListToOneRow(); });
  });
  ownPcView->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &LanvoMainWindow::onItemValueChanged, this);
  ownPcView->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &LanvoMainWindow::onItemActivated, this);
  ownPcView->Bind(wxEVT_DATAVIEW_ITEM_START_EDITING, &LanvoModelBase::onStartEditing,
                  static_cast<LanvoModelBase*>(ownPcModel));
  // Where the device list gets no paint event of its own (GTK), its drawing keeps the
  // widths in step instead.
  ViewDrawnHook::install(deviceListView, [this] { syncOwnPcColumnWidths(); });
}

void LanvoMainWindow::fitDeviceColumns() {
  // The client area still holds the view's frame.
  const int room = deviceListView->GetClientSize().x - 4;
  if (room <= 0) return;
  wxDataViewColumn* name = columnOf(deviceListView, LanvoModelBase::colName);
  wxDataViewColumn* type = columnOf(deviceListView, LanvoModelBase::colType);
  wxDataViewColumn* result = columnOf(deviceListView, LanvoModelBase::colResult);
  if (name == nullptr || type == nullptr || result == nullptr) return;
  // What each wants: Name and Type their longest text (with the type's icon and the cell's
  // padding), up to their cap; Result its longest stage once a run has
  // results, its header until then. Never less than the header.
  // Every shown row counts, so the widths are looked up by text: only a text no row showed
  // before is laid out (a rescan of the same network lays out none).
  int longestName = 0;
  int longestType = 0;
  bool onvifShown = false;
  shownTextWidths.beginPass();
  for (unsigned int row = 0; row < devicesModel->GetCount(); ++row) {
    const lanvo::DeviceEntry* e = devicesModel->getEntry(row);
    if (e == nullptr) continue;
    longestName =
        std::max(longestName, shownTextWidths.width(e->newName.empty() ? e->name : e->newName));
    longestType = std::max(longestType, shownTextWidths.width(e->type));
    onvifShown = onvifShown || (e->protocols & lanvo::DeviceEntry::kOnvif) != 0;
  }
  shownTextWidths.endPass();
  // The Protocol column only while another maker's device is listed: a list of ZEB+ devices
  // alone keeps the room it had for names and types.
  if (wxDataViewColumn* protocol = columnOf(deviceListView, LanvoModelBase::colProtocol);
      protocol != nullptr && protocol->IsHidden() == onvifShown)
    protocol->SetHidden(!onvifShown);
  // The check box and the addresses keep their widths; the three text columns share the rest.
  int rest = room;
  for (unsigned int i = 0; i < deviceListView->GetColumnCount(); ++i) {
    const wxDataViewColumn* column = deviceListView->GetColumn(i);
    const unsigned int model = column->GetModelColumn();
    if (!column->IsHidden() && model != LanvoModelBase::colName &&
        model != LanvoModelBase::colType && model != LanvoModelBase::colResult)
      rest -= column->GetWidth();
  }
  const int iconWidth = deviceListView->FromDIP(20);
  const int nameFloor = headerWidth(deviceListView, name->GetTitle());
  const int typeFloor = headerWidth(deviceListView, type->GetTitle());
  const int resultFloor = headerWidth(deviceListView, result->GetTitle());
  const int cap = textColumnCap();
  const int nameWant = std::clamp(longestName + 12, nameFloor, std::max(nameFloor, cap));
  const int typeWant =
      std::clamp(longestType + iconWidth + 12, typeFloor, std::max(typeFloor, cap));
  const int resultWant =
      runResults.empty() ? resultFloor : std::max(resultFloor, resultColumnWidth);
  // The list is never narrower than what shows every name and type whole (each up to the width
  // it was made with, so one very long name does not widen the window): where a large font
  // needs more than the default size gives, the window grows instead of cutting them off.
  const int wholeNamesAndTypes =
      deviceListView->GetSize().x - rest + nameWant + typeWant + resultFloor;
  if (deviceListView->GetMinSize().x < wholeNamesAndTypes) {
    deviceListView->SetMinSize(wxSize(wholeNamesAndTypes, deviceListView->GetMinSize().y));
    // The window grows by what the list lacks, so that the right column keeps its room (the
    // sizer would otherwise squeeze it to give the list its minimum).
    const int lacking = wholeNamesAndTypes - deviceListView->GetSize().x;
    if (lacking > 0 && deviceListView->IsShownOnScreen())
      CallAfter([this, lacking] { growFor(wxSize(lacking, 0)); });
  }
  // Short of room, every header stays whole first; then a name is whole before a type, a
  // type before a result (the Details box shows the selected device's whole result).
  // With room to spare Name and Type grow back toward the widths they were made with, and
  // the toolkit stretches Result, the last column, to the list's edge.
  int nameWidth = nameFloor;
  int typeWidth = typeFloor;
  int resultWidth = resultFloor;
  int spare = std::max(rest - nameFloor - typeFloor - resultFloor, 0);
  auto grow = [&spare](int& width, int want) {
    const int more = std::min(spare, std::max(want - width, 0));
    width += more;
    spare -= more;
  };
  grow(nameWidth, nameWant);
  grow(typeWidth, typeWant);
  grow(resultWidth, resultWant);
  grow(nameWidth, cap);
  grow(typeWidth, cap);
  for (const auto& [column, width] :
       {std::pair{name, nameWidth}, std::pair{type, typeWidth}, std::pair{result, resultWidth}})
    if (column->GetWidth() != width) column->SetWidth(width);
  syncOwnPcColumnWidths();
}

bool LanvoMainWindow::redrawDeviceListIfInOrder() {
  const std::optional<ScannedDevicesModel::SortKey> key = devicesModel->lastSortKey();
  const unsigned int count = devicesModel->GetCount();
  if (!key || count < 2) return false;
  // The view's sort key must still be the one it last sorted by.
  if (const wxDataViewColumn* sorting = deviceListView->GetSortingColumn();
      sorting != nullptr && (sorting->GetModelColumn() != key->column ||
                             sorting->IsSortOrderAscending() != key->ascending))
    return false;
#ifdef __WXGTK__
  // The view's n-th row straight from its tree (the toolkit's iter_next searches each row's
  // successor from the start); an iterator carries its item's id.
  GtkTreeModel* tree = gtk_tree_view_get_model(GTK_TREE_VIEW(deviceListView->GtkGetTreeView()));
  if (tree == nullptr || gtk_tree_model_iter_n_children(tree, nullptr) != static_cast<gint>(count))
    return false;
  auto rowAt = [&](unsigned int i) {
    GtkTreeIter iter{};
    if (!gtk_tree_model_iter_nth_child(tree, &iter, nullptr, static_cast<gint>(i))) return count;
    return devicesModel->GetRow(wxDataViewItem(iter.user_data));
  };
  unsigned int previous = rowAt(0);
  for (unsigned int i = 1; i < count; ++i) {
    const unsigned int row = rowAt(i);
    if (previous >= count || row >= count ||
        devicesModel->compareRows(previous, row, key->column, key->ascending) > 0)
      return false;
    previous = row;
  }
  deviceListView->Refresh();
  return true;
#else
  return false;
#endif
}

void LanvoMainWindow::fitOwnPcListToOneRow() {
  // The row has a height only once the view is on screen.
  if (ownPcView == nullptr || ownPcModel == nullptr || !ownPcView->IsShownOnScreen()) return;
  wxRect row = ownPcView->GetItemRect(ownPcModel->GetItem(0));
#ifdef __WXGTK__
  // The toolkit's item rectangle is the cell's; the row is the cell with its padding.
  GtkTreeView* tree = GTK_TREE_VIEW(ownPcView->GtkGetTreeView());
  GtkTreePath* path = gtk_tree_path_new_first();
  GdkRectangle background{};
  gtk_tree_view_get_background_area(tree, path, gtk_tree_view_get_column(tree, 0), &background);
  gtk_tree_path_free(path);
  row.height = background.height;
#endif
  if (row.height <= 0) return;
  // The frame around the rows: what the view is high beyond the area that shows them.
  const int frame = ownPcView->GetSize().y - ownPcView->GetClientSize().y;
  const int wanted = row.height + std::max(frame, 0);
  if (ownPcView->GetMinSize().y == wanted) return;
  ownPcView->SetMinSize(wxSize(-1, wanted));
  fitContent();
}

void LanvoMainWindow::refreshDeviceViews() {
  // Every row keeps its item across a refresh, but GTK's view may move the selection while it
  // re-applies the sort; the selected row stays selected.
  wxDataViewItem selected = deviceListView->GetSelection();
  devicesModel->refreshAllRows();
  reselect(selected);
  if (ownPcModel != nullptr) ownPcModel->refreshAllRows();
  AccessibleNames::shownRowsChanged(deviceListView);
  if (ownPcView != nullptr) AccessibleNames::shownRowsChanged(ownPcView);
}

void LanvoMainWindow::reselect(const wxDataViewItem& item) {
  if (item.IsOk() && devicesModel->GetRow(item) < devicesModel->GetCount()) {
    if (deviceListView->GetSelection() != item) deviceListView->Select(item);
  } else if (deviceListView->GetSelection().IsOk()) {
    deviceListView->UnselectAll();
  }
}

void LanvoMainWindow::onColumnHeaderClick(wxDataViewEvent& event) {
  int column = event.GetColumn();
  if (column < 0 && event.GetDataViewColumn() != nullptr)
    column = static_cast<int>(event.GetDataViewColumn()->GetModelColumn());
  if (column != LanvoModelBase::colCheck) {
    event.Skip();
    return;
  }

  int x = wxGetMousePosition().x - deviceListView->GetScreenPosition().x;
  int imageWidth = checkBoxImages[0].GetDefaultSize().x;
  int columnWidth = deviceListView->GetColumn(0)->GetWidth();
  int margin = (columnWidth - imageWidth) / 2;
  if (margin < x && x < columnWidth - margin) {
    tickAllShownRows();  // the image
  } else {
    // Beside the image: sort by the check marks through the hidden column.
    wxDataViewColumn* checkSort = deviceListView->GetColumn(LanvoModelBase::colCheckSort);
    checkSort->SetSortOrder(!checkSort->IsSortOrderAscending());
    devicesModel->Resort();
  }
  // Not let through: the view never sorts by the check-box column itself.
}

void LanvoMainWindow::tickAllShownRows() {
  // Every shown row ticked unless all are, then all unticked.
  bool allTicked = true;
  for (unsigned int row = 0; row < devicesModel->GetCount() && allTicked; ++row) {
    wxVariant value;
    devicesModel->GetValueByRow(value, row, LanvoModelBase::colCheck);
    allTicked = value.GetBool();
  }
  deviceListView->setAllChecked(!allTicked);
  // What an edit of a check box does: plan, End IP, Apply; then the summary.
  wxCommandEvent changed;
  onAddressFieldChanged(changed);
  updateSelectionSummary();
}

void LanvoMainWindow::onColumnSorted(wxDataViewEvent& event) {
  if (event.GetColumn() != LanvoModelBase::colCheck) event.Skip();
}

void LanvoMainWindow::onItemValueChanged(wxDataViewEvent& event) {
  // An accepted New IP refreshes every row, which may move the selection: the edited row,
  // which the edit selected, keeps it.
  if (event.GetEventObject() == deviceListView && event.GetItem().IsOk()) reselect(event.GetItem());
  if (auto* view = dynamic_cast<wxDataViewCtrl*>(event.GetEventObject()))
    AccessibleNames::rowChanged(view, event.GetItem());
  int column = event.GetColumn();
  if (column == LanvoModelBase::colCheck || column == LanvoModelBase::colNewIp) {
    wxCommandEvent changed;
    onAddressFieldChanged(changed);
  } else if (column == LanvoModelBase::colName) {
    updateApplyState();
  }
  updateSelectionSummary();
  event.Skip();
}

void LanvoMainWindow::onDeviceListPaint(wxPaintEvent& event) {
  syncOwnPcColumnWidths();
  event.Skip();
}

void LanvoMainWindow::syncOwnPcColumnWidths() {
  if (ownPcView == nullptr) return;
  unsigned int count = std::min(deviceListView->GetColumnCount(), ownPcView->GetColumnCount());
  for (unsigned int i = 0; i < count; ++i) {
    if (deviceListView->GetColumn(i)->IsHidden()) continue;
    int width = deviceListView->GetColumn(i)->GetWidth();
    wxDataViewColumn* own = ownPcView->GetColumn(i);
    if (own->GetWidth() != width) own->SetWidth(width);
  }
}

void LanvoMainWindow::onFilterTextChanged(wxCommandEvent& event) {
  // While the same rows stay visible, the selected one stays selected; other rows drop it.
  std::vector<std::size_t> before = devicesModel->visibleEntries();
  wxDataViewItem selected = deviceListView->GetSelection();
  devicesModel->setFilter(filterComboBox->GetValue().ToStdWstring());
  reselect(devicesModel->visibleEntries() == before ? selected : wxDataViewItem());
  event.Skip();
}

void LanvoMainWindow::onFilterKillFocus(wxFocusEvent& event) {
  addFilterToHistory();
  event.Skip();
}

void LanvoMainWindow::onFilterEnter(wxCommandEvent& event) {
  addFilterToHistory();
  event.Skip();
}

void LanvoMainWindow::addFilterToHistory() {
  wxString value = filterComboBox->GetValue();
  if (value.empty()) return;
  int found = filterComboBox->FindString(value, false);
  if (found != wxNOT_FOUND) filterComboBox->Delete(static_cast<unsigned int>(found));
  filterComboBox->Insert(value, 0);
  filterComboBox->SetSelection(0);
}

void LanvoMainWindow::onClearFilter(wxCommandEvent& event) {
  filterComboBox->SetValue(wxEmptyString);  // sends the text event, which clears the filter
  event.Skip();
}

void LanvoMainWindow::onListKey(wxKeyEvent& event) {
  wxWindow* focus = wxWindow::FindFocus();
  // Escape in the filter empties it, as its clear button does.
  bool inFilter = false;
  for (const wxWindow* w = focus; w != nullptr && !inFilter; w = w->GetParent())
    inFilter = w == filterComboBox;
  if (inFilter && event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE &&
      !filterComboBox->GetValue().empty()) {
    wxCommandEvent clear;
    onClearFilter(clear);
    return;
  }
  // Ctrl+A in the device list does what the click on its header's check box does.
  if (focus == deviceListView && event.GetKeyCode() == 'A' &&
      event.GetModifiers() == wxMOD_CONTROL) {
    tickAllShownRows();  // refused by the model during a run, as the click is
    return;
  }
  const bool inList =
      focus != nullptr && (focus == deviceListView || (ownPcView != nullptr && focus == ownPcView));
  if (!inList || event.GetKeyCode() != WXK_SPACE || event.GetModifiers() != wxMOD_NONE) {
    event.Skip();
    return;
  }
  auto* view = static_cast<wxDataViewCtrl*>(focus);
  wxDataViewItem item = view->GetCurrentItem();
  if (!item.IsOk()) item = view->GetSelection();
  if (item.IsOk()) toggleCheck(view, item);
}

void LanvoMainWindow::onItemActivated(wxDataViewEvent& event) {
  const wxDataViewColumn* column = event.GetDataViewColumn();
  auto* view = dynamic_cast<wxDataViewCtrl*>(event.GetEventObject());
  if (column == nullptr || column->GetModelColumn() != LanvoModelBase::colCheck ||
      view == nullptr || !event.GetItem().IsOk()) {
    event.Skip();
    return;
  }
#ifdef __WXGTK__
  if (GdkEvent* current = gtk_get_current_event()) {
    const bool click = current->type == GDK_2BUTTON_PRESS || current->type == GDK_BUTTON_PRESS ||
                       current->type == GDK_BUTTON_RELEASE;
    gdk_event_free(current);
    if (click) {
      event.Skip();
      return;
    }
  }
#endif
  toggleCheck(view, event.GetItem());
}

bool LanvoMainWindow::toggleCheck(wxDataViewCtrl* view, const wxDataViewItem& item) {
  // The shown value decides, as for a click: a typed name shows a ticked box.
  wxVariant shown;
  view->GetModel()->GetValue(shown, item, LanvoModelBase::colCheck);
  // ChangeValue tells the view, which reports the change as a click's toggle does.
  return view->GetModel()->ChangeValue(wxVariant(!shown.GetBool()), item, LanvoModelBase::colCheck);
}
