#include "source/src/LanvoDataViewCtrl.h"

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
  for (unsigned int row : displayRows()) model->SetValueByRow(value, row, LanvoModelBase::colCheck);
}
