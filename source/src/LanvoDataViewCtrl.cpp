#include "source/src/LanvoDataViewCtrl.h"

#include <wx/convauto.h>

#include "source/src/ScannedDevicesModel.h"

ScannedDevicesModel* LanvoDataViewCtrl::devicesModel() {
  return dynamic_cast<ScannedDevicesModel*>(GetModel());
}

const ScannedDevicesModel* LanvoDataViewCtrl::devicesModel() const {
  return dynamic_cast<const ScannedDevicesModel*>(GetModel());
}

std::vector<unsigned int> LanvoDataViewCtrl::displayRows() const {
  const ScannedDevicesModel* model = devicesModel();
  if (model == nullptr) return {};
  if (const wxDataViewColumn* sorting = GetSortingColumn())
    return model->sortedRows(sorting->GetModelColumn(), sorting->IsSortOrderAscending());
  return model->sortedRows(LanvoModelBase::colName, true);
}

void LanvoDataViewCtrl::setAllChecked(bool value) {
  ScannedDevicesModel* model = devicesModel();
  if (model == nullptr) return;
  // The rows are listed once, before the first box changes, so the order holds for the whole loop
  // even if the changes affect the sorting.
  for (unsigned int row : displayRows()) model->SetValueByRow(value, row, LanvoModelBase::colCheck);
}

namespace {

wxString cellText(const wxVariant& value) {
  if (value.GetType() == "bool") return value.GetBool() ? "1" : "0";
  // An icon cell has to be unpacked from the variant to reach its text; the icon is dropped.
  if (value.GetType() == "wxDataViewIconText") {
    wxDataViewIconText iconText;
    iconText << value;
    return iconText.GetText();
  }
  return value.IsNull() ? wxString() : value.GetString();
}

}  // namespace

lanvo::TableText LanvoDataViewCtrl::tableText(bool withResults) const {
  lanvo::TableText table;
  const ScannedDevicesModel* model = devicesModel();
  std::vector<const wxDataViewColumn*> columns;
  for (unsigned int i = 0; i < GetColumnCount(); ++i) {
    const wxDataViewColumn* column = GetColumn(i);
    if (column->IsHidden()) continue;
    // The CSV keeps the columns other programs read: no results, no protocols.
    if ((column->GetModelColumn() == LanvoModelBase::colResult ||
         column->GetModelColumn() == LanvoModelBase::colProtocol) &&
        !withResults)
      continue;
    columns.push_back(column);
    table.headers.push_back(column->GetTitle().ToStdWstring());
  }
  // The CSV export names each row's device, so that the file can come back as a plan
  // ("Import plan..." matches rows by MAC); the print keeps to the columns on screen.
  if (!withResults) table.headers.push_back(L"MAC");
  if (model == nullptr) return table;
  for (unsigned int row : displayRows()) {
    std::vector<std::wstring> cells;
    for (const wxDataViewColumn* column : columns) {
      if (column->GetModelColumn() == LanvoModelBase::colResult) {
        const lanvo::DeviceResult* result = model->resultOf(row);
        const wxString text =
            result != nullptr ? wxString::FromUTF8(result->shownText()) : wxString();
        cells.push_back(text.ToStdWstring());
        continue;
      }
      wxVariant value;
      model->GetValueByRow(value, row, column->GetModelColumn());
      cells.push_back(cellText(value).ToStdWstring());
    }
    if (!withResults) {
      const lanvo::DeviceEntry* entry = model->getEntry(row);
      cells.push_back(entry != nullptr ? wxString(entry->mac.toString()).ToStdWstring()
                                       : std::wstring());
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

void LanvoDataViewCtrl::exportTable(wxOutputStream& out, bool asHtml) const {
  // Explicitly CR LF: the documents are read on Windows machines as well.
  wxTextOutputStream text(out, wxEOL_DOS, wxConvAuto());
  if (asHtml) writeHtmlTable(text);
  else writeCsv(text);
  text.Flush();
}

void LanvoDataViewCtrl::writeCsv(wxTextOutputStream& out) const {
  out << wxString(lanvo::csvText(tableText(false)));
}

void LanvoDataViewCtrl::writeHtmlTable(wxTextOutputStream& out) const {
  out << wxString(lanvo::htmlTableText(tableText(true)));
}
